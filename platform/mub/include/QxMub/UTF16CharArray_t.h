#pragma once
// A text as UTF-16 code units, the form texts take on the wire and in
// data streams.

#include <cstddef>
#include <string>

namespace QxMubStr { class String_t; }

namespace QxMubArray {

class UTF16CharArray_t {
public:
    UTF16CharArray_t() = default;
    UTF16CharArray_t(const char* utf8);  // byte text taken as UTF-8
    explicit UTF16CharArray_t(const QxMubStr::String_t& text);
    explicit UTF16CharArray_t(std::u16string units) : m_units(std::move(units)) {}

    std::size_t Size() const { return m_units.size(); }
    bool IsEmpty() const { return m_units.empty(); }
    const char16_t* Data() const { return m_units.data(); }
    const std::u16string& Units() const { return m_units; }
    QxMubStr::String_t ToString() const;

    friend bool operator==(const UTF16CharArray_t&, const UTF16CharArray_t&) = default;

private:
    std::u16string m_units;
};

}  // namespace QxMubArray
