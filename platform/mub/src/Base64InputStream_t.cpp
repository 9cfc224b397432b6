#include <QxMub/Base64InputStream_t.h>

#include <QxMub/IOException_t.h>

#include "Raise.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace QxMubIo {

namespace {

// Text read from the wrapped stream per refill.
constexpr std::size_t kChunk = 16 * 1024;
// Bytes a refill can produce: its whole groups plus the up to three
// characters a group left open by the previous refill.
constexpr std::size_t kOutRoom = (kChunk + 3) / 4 * 3;

// What a text character is: its six bits (0 to 63), or one of these. Both
// marks and kBad have a bit of 0xC0 set, so four characters are whole
// sixes exactly when none of them has.
constexpr unsigned char kSpace = 0x40;
constexpr unsigned char kPad = 0x41;
constexpr unsigned char kBad = 0xFF;

constexpr std::array<unsigned char, 256> MakeTable() {
    std::array<unsigned char, 256> table{};
    for (unsigned char& v : table) v = kBad;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    for (unsigned char c : {' ', '\t', '\r', '\n'}) table[c] = kSpace;
    table['='] = kPad;
    return table;
}

constexpr std::array<unsigned char, 256> kTable = MakeTable();

[[noreturn]] void RaiseInvalid() {
    QxMubInternal::Raise<IOException_t>("The Base64 text is not valid.");
}

}  // namespace

// The group being read (sixes and padding so far) between pieces of text.
class Base64InputStream_t::Decoder {
public:
    // Decodes a piece of text into out, which has room for kOutRoom bytes
    // (n <= kChunk); answers the bytes written.
    std::size_t Decode(const unsigned char* in, std::size_t n, unsigned char* out) {
        unsigned char* o = out;
        std::size_t i = 0;
        while (i < n) {
            if (m_count == 0 && !m_finished) {
                // Whole groups without blanks: the text as writers send it.
                for (; i + 4 <= n; i += 4, o += 3) {
                    const std::uint32_t a = kTable[in[i]], b = kTable[in[i + 1]], c = kTable[in[i + 2]],
                                        d = kTable[in[i + 3]];
                    if ((a | b | c | d) & 0xC0) break;
                    const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
                    o[0] = static_cast<unsigned char>(v >> 16);
                    o[1] = static_cast<unsigned char>(v >> 8);
                    o[2] = static_cast<unsigned char>(v);
                }
                if (i == n) break;
            }
            Take(in[i++], o);
        }
        return static_cast<std::size_t>(o - out);
    }

    // At the end of the text no group may be open.
    void Finish() const {
        if (m_count != 0) RaiseInvalid();
    }

private:
    void Take(unsigned char character, unsigned char*& o) {
        const unsigned char v = kTable[character];
        if (v == kSpace) return;
        if (v == kBad || m_finished) RaiseInvalid();
        if (v == kPad) {
            // Padding stands for the third or fourth character of a group.
            if (m_count < 2) RaiseInvalid();
            ++m_padding;
        } else {
            if (m_padding > 0) RaiseInvalid();
            m_bits = m_bits << 6 | v;
            ++m_count;
        }
        if (m_count + m_padding < 4) return;
        // Bits below the last whole byte of a padded group are dropped.
        const std::uint32_t bits = m_bits << (6 * m_padding);
        const int bytes = m_count - 1;
        for (int k = 0; k < bytes; ++k) *o++ = static_cast<unsigned char>(bits >> (16 - 8 * k));
        m_finished = m_padding > 0;
        m_bits = 0;
        m_count = 0;
        m_padding = 0;
    }

    std::uint32_t m_bits = 0;
    int m_count = 0;    // sixes of the open group
    int m_padding = 0;  // "=" of the open group
    bool m_finished = false;  // a padded group ended the data
};

Base64InputStream_t::Base64InputStream_t(InputStream_t& in)
    : m_in(in), m_decoder(std::make_unique<Decoder>()), m_text(kChunk), m_out(kOutRoom) {}

Base64InputStream_t::~Base64InputStream_t() = default;

// Decodes the next piece of the text into m_out, or sets m_ended when the
// text has ended as a whole group.
void Base64InputStream_t::Refill() {
    m_outPos = 0;
    m_outEnd = 0;
    const long n = m_in.Read(m_text.data(), m_text.size());
    if (n <= 0) {
        m_decoder->Finish();
        m_ended = true;
        return;
    }
    m_outEnd = m_decoder->Decode(m_text.data(), static_cast<std::size_t>(n), m_out.data());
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
