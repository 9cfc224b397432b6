#pragma once
// UTF-8 <-> UTF-16 for the wire and the data streams. Malformed input
// becomes U+FFFD rather than an error: a text is never lost entirely.

#include <string>

namespace QxMubUtf {

std::u16string ToUtf16(const std::string& utf8);
std::string ToUtf8(const std::u16string& utf16);

}  // namespace QxMubUtf
