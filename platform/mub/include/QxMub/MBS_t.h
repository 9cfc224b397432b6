#pragma once
// The multi-byte form of a text handed to C library calls and byte
// streams. Texts are UTF-8 inside, so this is the same bytes; the encoding
// value is accepted for callers that pass one and only 0 (UTF-8) exists.

#include <QxMub/String_t.h>

#include <string>

namespace QxMubStr {

class MBS_t {
public:
    explicit MBS_t(const String_t& text, int encoding = 0) : m_bytes(text.Str()) { (void)encoding; }

    const char* c_str() const { return m_bytes.c_str(); }
    std::size_t Length() const { return m_bytes.size(); }
    const std::string& Str() const { return m_bytes; }

private:
    std::string m_bytes;
};

}  // namespace QxMubStr
