#include <QxMub/Base64InputStream_t.h>

#include <QxMub/IOException_t.h>

#include "Raise.h"

#include <algorithm>
#include <cstring>

namespace QxMubIo {

namespace {

// Text read from the wrapped stream per refill.
constexpr std::size_t kChunk = 16 * 1024;

}  // namespace

Base64InputStream_t::Base64InputStream_t(InputStream_t& in)
    : m_in(in), m_text(kChunk), m_out(Base64Decoder_t::MaxDecodedLength(kChunk)) {}

Base64InputStream_t::~Base64InputStream_t() = default;

// Decodes the next piece of the text into m_out, or sets m_ended when the
// text has ended as a whole group.
void Base64InputStream_t::Refill() {
    m_outPos = 0;
    m_outEnd = 0;
    const long n = m_in.Read(m_text.data(), m_text.size());
    if (n <= 0) {
        m_decoder.Finish();
        m_ended = true;
        return;
    }
    m_outEnd = m_decoder.Decode(m_text.data(), static_cast<std::size_t>(n), m_out.data());
}

long Base64InputStream_t::Read(void* buffer, std::size_t length) {
    if (m_closed) QxMubInternal::Raise<IOException_t>("The Base64 stream is closed.");
    if (length == 0) return 0;
    while (m_outPos == m_outEnd) {
        if (m_ended) return -1;
        Refill();
    }
    const std::size_t n = std::min(length, m_outEnd - m_outPos);
    std::memcpy(buffer, m_out.data() + m_outPos, n);
    m_outPos += n;
    return static_cast<long>(n);
}

void Base64InputStream_t::Close() {
    if (m_closed) return;
    m_closed = true;
    m_in.Close();
}

}  // namespace QxMubIo
