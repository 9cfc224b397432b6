#pragma once
// A character encoding by name. Texts are UTF-8 throughout, so "UTF-8" is
// the one encoding the writers accept.

#include <QxMub/String_t.h>

namespace QxMubCodeset {

class Codeset_t {
public:
    Codeset_t() : m_name("UTF-8") {}
    Codeset_t(const char* name) : m_name(name) {}
    explicit Codeset_t(const QxMubStr::String_t& name) : m_name(name) {}

    const QxMubStr::String_t& GetName() const { return m_name; }
    // "UTF-8" or "UTF8", in any case.
    bool IsUTF8() const;

private:
    QxMubStr::String_t m_name;
};

}  // namespace QxMubCodeset
