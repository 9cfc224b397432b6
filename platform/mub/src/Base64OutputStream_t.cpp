#include <QxMub/Base64OutputStream_t.h>

#include <QxMub/IOException_t.h>

#include "Raise.h"

#include <openssl/evp.h>

#include <algorithm>

namespace QxMubIo {

namespace {
// Input bytes encoded per call: a multiple of 3, so that no padding falls
// inside the text; its text (4 KiB, on the stack) is still in the cache
// when the target copies it.
constexpr std::size_t kChunk = 3 * 1024;
}  // namespace

Base64OutputStream_t::Base64OutputStream_t(OutputStream_t& out) : m_out(out) {}

void Base64OutputStream_t::EncodeAll(const void* data, std::size_t length, OutputStream_t& out) {
    unsigned char text[EncodedLength(kChunk) + 1];  // EVP_EncodeBlock ends the text with a NUL
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const std::size_t n = std::min(length, kChunk);
        const int written = EVP_EncodeBlock(text, bytes, static_cast<int>(n));
        out.Write(text, static_cast<std::size_t>(written));
        bytes += n;
        length -= n;
    }
}

void Base64OutputStream_t::Write(const void* data, std::size_t length) {
    if (m_closed) QxMubInternal::Raise<IOException_t>("The Base64 stream is closed.");
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    while (length > 0 && m_pendingCount > 0 && m_pendingCount < 3) {
        m_pending[m_pendingCount++] = *bytes++;
        --length;
    }
    if (m_pendingCount == 3) {
        EncodeAll(m_pending, 3, m_out);
        m_pendingCount = 0;
    }
    std::size_t whole = length - length % 3;
    EncodeAll(bytes, whole, m_out);
    for (std::size_t i = whole; i < length; ++i) m_pending[m_pendingCount++] = bytes[i];
}

void Base64OutputStream_t::Flush() {
    if (m_closed) QxMubInternal::Raise<IOException_t>("The Base64 stream is closed.");
    m_out.Flush();
}

void Base64OutputStream_t::Close() {
    if (m_closed) return;
    m_closed = true;
    EncodeAll(m_pending, m_pendingCount, m_out);
    m_pendingCount = 0;
    m_out.Close();
}

}  // namespace QxMubIo
