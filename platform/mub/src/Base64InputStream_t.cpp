#include <QxMub/Base64InputStream_t.h>

#include <QxMub/IOException_t.h>

#include "Raise.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace QxMubIo {

namespace {

constexpr std::size_t kChunk = 4096;

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBase64(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

[[noreturn]] void RaiseInvalid() {
    QxMubInternal::Raise<IOException_t>("The Base64 text is not valid.");
}

}  // namespace

struct Base64InputStream_t::Decoder {
    Decoder() : ctx(EVP_ENCODE_CTX_new()) {
        if (!ctx) QxMubInternal::Raise<IOException_t>("Cannot set up a Base64 decoder.");
        EVP_DecodeInit(ctx);
    }
    ~Decoder() { EVP_ENCODE_CTX_free(ctx); }
    EVP_ENCODE_CTX* ctx;
};

Base64InputStream_t::Base64InputStream_t(InputStream_t& in) : m_in(in), m_decoder(std::make_unique<Decoder>()) {}

Base64InputStream_t::~Base64InputStream_t() = default;

// Decodes the next piece of the text into m_out; at the end of the text
// the decoder's tail, or m_ended when nothing is left.
void Base64InputStream_t::Refill() {
    m_out.clear();
    m_outPos = 0;
    unsigned char text[kChunk];
    long n = m_in.Read(text, sizeof text);
    if (n <= 0) {
        m_out.resize(64);
        int tail = 0;
        if (EVP_DecodeFinal(m_decoder->ctx, m_out.data(), &tail) < 0) RaiseInvalid();
        m_out.resize(static_cast<std::size_t>(tail));
        m_ended = true;
        return;
    }
    // The OpenSSL decoder takes a "-" as the end of the text and would drop
    // the rest silently, and it forgets the padding at its block borders;
    // so only the alphabet and white space are let through, and nothing
    // after the padding.
    std::size_t kept = 0;
    for (long i = 0; i < n; ++i) {
        unsigned char c = text[i];
        if (IsSpace(c)) continue;
        if (!IsBase64(c)) RaiseInvalid();
        if (c == '=') ++m_padding;
        else if (m_padding > 0) RaiseInvalid();
        if (m_padding > 2) RaiseInvalid();
        text[kept++] = c;
    }
    m_out.resize(kept + 64);
    int decoded = 0;
    if (EVP_DecodeUpdate(m_decoder->ctx, m_out.data(), &decoded, text, static_cast<int>(kept)) < 0)
        RaiseInvalid();
    m_out.resize(static_cast<std::size_t>(decoded));
}

long Base64InputStream_t::Read(void* buffer, std::size_t length) {
    if (m_closed) QxMubInternal::Raise<IOException_t>("The Base64 stream is closed.");
    if (length == 0) return 0;
    while (m_outPos == m_out.size()) {
        if (m_ended) return -1;
        Refill();
    }
    std::size_t n = std::min(length, m_out.size() - m_outPos);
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
