// The Base64 decoding stream against a plain statement of what it accepts:
// blanks, tabs and line breaks dropped, the rest the alphabet followed by at
// most two "=", a multiple of four characters in all; the bytes are what
// OpenSSL's block decoder makes of that text. Both must agree on every
// input, read in pieces of every size; so must the incremental decoder the
// byte array argument uses, handed the text in pieces of every size.

#include <QxMub/Base64Decoder_t.h>
#include <QxMub/Base64InputStream_t.h>
#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/IOException_t.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

bool IsAlphabet(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::optional<std::string> Expected(const std::string& text) {
    std::string kept;
    for (unsigned char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') kept += static_cast<char>(c);
    std::size_t data = 0;
    while (data < kept.size() && IsAlphabet(static_cast<unsigned char>(kept[data]))) ++data;
    const std::size_t padding = kept.size() - data;
    if (padding > 2 || kept.find_first_not_of('=', data) != std::string::npos || kept.size() % 4 != 0)
        return std::nullopt;
    if (kept.empty()) return std::string();
    std::vector<unsigned char> out(kept.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(kept.data()),
                                  static_cast<int>(kept.size()));
    if (n < 0) return std::nullopt;
    return std::string(out.begin(), out.begin() + (n - static_cast<int>(padding)));
}

std::optional<std::string> Decoded(const std::string& text, std::size_t piece) {
    QxMubIo::CharArrayInputStream_t source{QxMubArray::CharArray_t(text)};
    QxMubIo::Base64InputStream_t decoder(source);
    std::string bytes;
    std::vector<unsigned char> buffer(piece);
    try {
        for (long n; (n = decoder.Read(buffer.data(), buffer.size())) > 0;)
            bytes.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
    } catch (const QxMubIo::IOException_t&) {
        return std::nullopt;
    }
    return bytes;
}

// The text handed over in pieces of piece characters.
std::optional<std::string> DecodedIncrementally(const std::string& text, std::size_t piece) {
    QxMubIo::Base64Decoder_t decoder;
    std::string bytes;
    try {
        for (std::size_t at = 0; at < text.size(); at += piece) {
            const std::size_t n = std::min(piece, text.size() - at);
            const std::size_t before = bytes.size();
            bytes.resize(before + QxMubIo::Base64Decoder_t::MaxDecodedLength(n));
            bytes.resize(before + decoder.Decode(text.data() + at, n, bytes.data() + before));
        }
        decoder.Finish();
    } catch (const QxMubIo::IOException_t&) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::optional<std::string> expected = Expected(text);
    for (std::size_t p : {piece, std::size_t{16384}})
        if (Decoded(text, p) != expected || DecodedIncrementally(text, p) != expected) std::abort();
    return 0;
}
