#pragma once
// Log and trace lines must stay one line each whatever a text from outside
// holds: control characters become visible escapes.

#include <QxMub/String_t.h>

#include <string>

namespace QxMubStr {

// "\n", "\r", "\t", other control characters and DEL as "\xHH", and the
// backslash itself doubled so that the escaped form is unambiguous.
std::string EscapeControl(const std::string& text);
inline String_t EscapeControl(const String_t& text) { return String_t(EscapeControl(text.Str())); }

}  // namespace QxMubStr
