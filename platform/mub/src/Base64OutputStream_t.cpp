#include <QxMub/Base64OutputStream_t.h>

#include <QxMub/IOException_t.h>

#include "Raise.h"

#include <openssl/evp.h>

#include <algorithm>
#include <vector>

namespace QxMubIo {

namespace {
// Input bytes encoded per call: a multiple of 3, so that no padding falls
// inside the text.
constexpr std::size_t kChunk = 3 * 1024;
}

Base64OutputStream_t::Base64OutputStream_t(OutputStream_t& out) : m_out(out) {}

void Base64OutputStream_t::Encode(const std::uint8_t* data, std::size_t length) {
    std::vector<unsigned char> text(4 * ((std::min(length, kChunk) + 2) / 3) + 1);
    while (length > 0) {
        std::size_t n = std::min(length, kChunk);
        int written = EVP_EncodeBlock(text.data(), data, static_cast<int>(n));
        m_out.Write(text.data(), static_cast<std::size_t>(written));
        data += n;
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
        Encode(m_pending, 3);
        m_pendingCount = 0;
    }
    std::size_t whole = length - length % 3;
    Encode(bytes, whole);
    for (std::size_t i = whole; i < length; ++i) m_pending[m_pendingCount++] = bytes[i];
}

void Base64OutputStream_t::Flush() {
    if (m_closed) QxMubInternal::Raise<IOException_t>("The Base64 stream is closed.");
    m_out.Flush();
}

void Base64OutputStream_t::Close() {
    if (m_closed) return;
    m_closed = true;
    Encode(m_pending, m_pendingCount);
    m_pendingCount = 0;
    m_out.Close();
}

}  // namespace QxMubIo
