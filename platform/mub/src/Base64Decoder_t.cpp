#include <QxMub/Base64Decoder_t.h>

#include <QxMub/IOException_t.h>

#include "Raise.h"

#include <array>

namespace QxMubIo {

namespace {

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

std::size_t Base64Decoder_t::Decode(const void* text, std::size_t length, void* out) {
    const auto* in = static_cast<const unsigned char*>(text);
    auto* const start = static_cast<unsigned char*>(out);
    unsigned char* o = start;
    std::size_t i = 0;
    while (i < length) {
        if (m_count == 0 && !m_finished) {
            // Whole groups without blanks: the text as writers send it.
            for (; i + 4 <= length; i += 4, o += 3) {
                const std::uint32_t a = kTable[in[i]], b = kTable[in[i + 1]], c = kTable[in[i + 2]],
                                    d = kTable[in[i + 3]];
                if ((a | b | c | d) & 0xC0) break;
                const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
                o[0] = static_cast<unsigned char>(v >> 16);
                o[1] = static_cast<unsigned char>(v >> 8);
                o[2] = static_cast<unsigned char>(v);
            }
            if (i == length) break;
        }
        Take(in[i++], o);
    }
    return static_cast<std::size_t>(o - start);
}

void Base64Decoder_t::Finish() const {
    if (m_count != 0) RaiseInvalid();
}

void Base64Decoder_t::Take(unsigned char character, unsigned char*& o) {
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

}  // namespace QxMubIo
