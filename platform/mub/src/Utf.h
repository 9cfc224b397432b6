#pragma once
// UTF-8 <-> UTF-16 for the wire and the data streams. Malformed input
// becomes U+FFFD rather than an error: a text is never lost entirely.

#include <string>

namespace QxMubUtf {

std::u16string ToUtf16(const std::string& utf8);
std::string ToUtf8(const std::u16string& utf16);

// Decodes the UTF-8 sequence at s[i] (i < s.size()) into cp and moves i
// past what it read. False for a malformed sequence (truncated, overlong,
// a surrogate, beyond U+10FFFF); i is then past the bytes looked at.
bool DecodeUtf8(const std::string& s, std::size_t& i, char32_t& cp);

}  // namespace QxMubUtf
