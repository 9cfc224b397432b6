/*
 * Converts whole strings between UTF-8 and UTF-16. ToUtf16 decodes one code point at a time
 * through DecodeUtf8 and splits those above 0xFFFF into surrogate pairs; ToUtf8 joins the pairs
 * and encodes the result. Both put U+FFFD in place of what is malformed and carry on.
 */
#include "Utf.h"

namespace QxMubUtf {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Malformed sequences give the replacement.
char32_t DecodeOne(const std::string& s, std::size_t& i) {
    char32_t cp = 0;
    return DecodeUtf8(s, i, cp) ? cp : kReplacement;
}

// Does not check cp: the caller must pass no surrogate and nothing beyond U+10FFFF, as ToUtf8
// does.
void EncodeOne(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool DecodeUtf8(const std::string& s, std::size_t& i, char32_t& cp) {
    // At least one byte is consumed even on failure, so the loop in ToUtf16 always ends.
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) {
        cp = c;
        return true;
    }
    int more;
    // The smallest code point that needs this length; the bytes C0 80 give 0, below 0x80, and are
    // refused as overlong.
    char32_t min;
    if ((c & 0xE0) == 0xC0) { more = 1; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { more = 2; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { more = 3; cp = c & 0x07; min = 0x10000; }
    else return false;
    for (int k = 0; k < more; ++k) {
        if (i >= s.size()) return false;
        unsigned char d = static_cast<unsigned char>(s[i]);
        // The offending byte is not consumed and starts the next sequence: E2 41 becomes U+FFFD
        // and 'A'.
        if ((d & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (d & 0x3F);
        ++i;
    }
    return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

std::u16string ToUtf16(const std::string& utf8) {
    std::u16string out;
    // Enough for any input, as no sequence yields more units than it has bytes.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = DecodeOne(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits 0x3D give D83D, the lower ten 0x200 give
            // DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string ToUtf8(const std::u16string& utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            // Skips the low surrogate just joined, which would otherwise be read again as a lone
            // one.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = kReplacement;
        }
        EncodeOne(u, out);
    }
    return out;
}

}  // namespace QxMubUtf
