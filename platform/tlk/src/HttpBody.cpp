#include "HttpBody.h"

#include <QxMub/Base64OutputStream_t.h>

#include <algorithm>

namespace QxTlkMsg {

namespace {

// Bytes encoded per piece of text: 64 KiB of text, four TLS records, made
// while the last ones are on their way, small enough to stay in the cache.
constexpr std::size_t kEncodedBytes = 3 * 16 * 1024;
// A text piece is written in many small appends: an envelope's tags and
// short values mostly fit in this.
constexpr std::size_t kTextRoom = 1024;

}  // namespace

HttpBody::HttpBody(std::string text) {
    if (text.empty()) return;
    m_size = text.size();
    m_pieces.push_back(Piece{0, m_size, std::move(text), {}, false});
}

void HttpBody::AppendText(std::string_view text) {
    if (text.empty()) return;
    if (m_pieces.empty() || m_pieces.back().isBase64) {
        m_pieces.push_back(Piece{m_size, 0, std::string(), {}, false});
        m_pieces.back().text.reserve(std::max(text.size(), kTextRoom));
    }
    Piece& last = m_pieces.back();
    last.text.append(text);
    last.size += text.size();
    m_size += text.size();
}

void HttpBody::AppendBase64Of(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    const std::size_t size = QxMubIo::Base64OutputStream_t::EncodedLength(bytes.size());
    m_pieces.push_back(Piece{m_size, size, std::string(), bytes, true});
    m_size += size;
}

std::string_view HttpBody::From(std::size_t offset) {
    if (offset >= m_size) return {};
    if (m_current >= m_pieces.size() || m_pieces[m_current].start > offset) m_current = 0;
    while (m_pieces[m_current].start + m_pieces[m_current].size <= offset) ++m_current;
    const Piece& piece = m_pieces[m_current];
    const std::size_t at = offset - piece.start;
    if (!piece.isBase64) return std::string_view(piece.text).substr(at);
    return Base64From(piece, at);
}

// The text of whole groups of three bytes from the one that at falls in:
// the same characters as the text of all the bytes has there.
std::string_view HttpBody::Base64From(const Piece& piece, std::size_t at) {
    const std::size_t first = at / 4 * 3;
    const std::size_t count = std::min(kEncodedBytes, piece.base64Of.size() - first);
    m_encoded.resize(QxMubIo::Base64OutputStream_t::EncodedLength(count));
    QxMubIo::Base64OutputStream_t::Encode(piece.base64Of.data() + first, count, m_encoded.data());
    return std::string_view(m_encoded).substr(at % 4);
}

std::string HttpBody::Text() {
    std::string text;
    text.reserve(m_size);
    for (std::size_t offset = 0; offset < m_size;) {
        const std::string_view next = From(offset);
        text.append(next);
        offset += next.size();
    }
    return text;
}

}  // namespace QxTlkMsg
