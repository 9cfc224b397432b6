#include <QxMub/Base64OutputStream_t.h>

#include <QxMub/IOException_t.h>

#include "Raise.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace QxMubIo {

namespace {

// Input bytes encoded per call: a multiple of 3, so that no padding falls
// inside the text; its text (4 KiB, on the stack) is still in the cache
// when the target copies it.
constexpr std::size_t kChunk = 3 * 1024;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits, in text order: a group of three
// bytes is two lookups, not four.
constexpr std::array<std::array<char, 2>, 4096> kPairs = [] {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    return pairs;
}();

void PutPair(char* text, std::uint32_t twelveBits) { std::memcpy(text, kPairs[twelveBits].data(), 2); }

std::uint64_t PairOf(std::uint64_t bits) {
    std::uint16_t pair;
    std::memcpy(&pair, kPairs[bits & 0xfff].data(), 2);
    return pair;
}

// The text of n bytes (n a multiple of 3) into text. Where the eight
// characters of two groups can be stored as one word, they are, from one
// load of eight bytes while eight are left; the rest one group at a time.
void EncodeGroups(const std::uint8_t* __restrict bytes, std::size_t n, char* __restrict text) {
    if constexpr (std::endian::native == std::endian::little) {
        for (; n >= 8; n -= 6, bytes += 6, text += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes, 8);
            word = __builtin_bswap64(word);
            const std::uint64_t chars =
                PairOf(word >> 52) | PairOf(word >> 40) << 16 | PairOf(word >> 28) << 32 | PairOf(word >> 16) << 48;
            std::memcpy(text, &chars, 8);
        }
    }
    for (; n >= 3; n -= 3, bytes += 3, text += 4) {
        const std::uint32_t group = std::uint32_t{bytes[0]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[2];
        PutPair(text, group >> 12);
        PutPair(text + 2, group & 0xfff);
    }
}

// The padded text of the last one or two bytes into text (four characters).
void EncodeTail(const std::uint8_t* bytes, std::size_t n, char* text) {
    const std::uint32_t group = std::uint32_t{bytes[0]} << 16 | (n > 1 ? std::uint32_t{bytes[1]} << 8 : 0);
    PutPair(text, group >> 12);
    text[2] = n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    text[3] = '=';
}

}  // namespace

Base64OutputStream_t::Base64OutputStream_t(OutputStream_t& out) : m_out(out) {}

void Base64OutputStream_t::Encode(const void* data, std::size_t length, char* text) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t whole = length - length % 3;
    EncodeGroups(bytes, whole, text);
    if (whole < length) EncodeTail(bytes + whole, length - whole, text + EncodedLength(whole));
}

void Base64OutputStream_t::EncodeAll(const void* data, std::size_t length, OutputStream_t& out) {
    char text[EncodedLength(kChunk)];
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (length >= 3) {
        const std::size_t n = std::min(length - length % 3, kChunk);
        EncodeGroups(bytes, n, text);
        out.Write(text, EncodedLength(n));
        bytes += n;
        length -= n;
    }
    if (length > 0) {
        EncodeTail(bytes, length, text);
        out.Write(text, 4);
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
