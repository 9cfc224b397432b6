#pragma once
// Text type of the platform: UTF-8 inside, an unset (null) text kept apart
// from an empty one. Positions and lengths count UTF-8 code units; ordering
// is by code unit, which for UTF-8 is the order of the characters.

#include <QxMub/Export.h>

#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

namespace QxMubArray { class CharArray_t; }

namespace QxMubStr {

class QX_EXPORT String_t {
public:
    // Answer of Find when nothing is found: all bits set.
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    String_t() = default;  // null
    String_t(const char* text);  // nullptr gives a null text
    String_t(const char* text, std::size_t length);
    String_t(const std::string& text);
    String_t(std::string&& text);
    // The bytes of the array, taken as UTF-8 text.
    explicit String_t(const QxMubArray::CharArray_t& bytes);

    static String_t Null() { return String_t(); }
    static String_t FromUTF16(const std::u16string& text);

    bool IsNull() const { return m_null; }
    // True for a null text as well as for "".
    bool IsEmpty() const { return m_text.empty(); }
    std::size_t Length() const { return m_text.size(); }

    const char* c_str() const { return m_text.c_str(); }
    const std::string& Str() const { return m_text; }
    std::u16string ToUTF16() const;

    String_t ToLower() const;  // ASCII letters only, locale-free
    String_t ToUpper() const;
    String_t& Trim();          // removes leading and trailing white space in place

    std::size_t Find(const String_t& what, std::size_t from = 0) const;
    std::size_t Find(char what, std::size_t from = 0) const;
    // Characters [start, end); end is clamped to the length.
    String_t Mid(std::size_t start, std::size_t end = npos) const;
    bool StartsWith(const String_t& prefix) const;
    bool EndsWith(const String_t& suffix) const;
    // Leading blanks, an optional sign and digits; 0 when there are none.
    int ToInt() const;
    // <0, 0, >0; a null text sorts before every other text.
    int Compare(const String_t& other) const;

    String_t& operator+=(const String_t& other);
    char operator[](std::size_t index) const { return m_text[index]; }

    friend bool operator==(const String_t& a, const String_t& b) {
        return a.m_null == b.m_null && a.m_text == b.m_text;
    }
    friend std::strong_ordering operator<=>(const String_t& a, const String_t& b) {
        return a.Compare(b) <=> 0;
    }
    friend String_t operator+(const String_t& a, const String_t& b) {
        String_t r(a);
        r += b;
        return r;
    }

private:
    std::string m_text;
    bool m_null = true;
};

// Compares at most count characters; ignoreCase folds ASCII letters only.
QX_EXPORT int Compare(const String_t& a, const String_t& b, std::size_t count, bool ignoreCase = false);

// For test output and diagnostics; a null text prints as "(null)".
QX_EXPORT std::ostream& operator<<(std::ostream& out, const String_t& text);

}  // namespace QxMubStr

template <>
struct std::hash<QxMubStr::String_t> {
    std::size_t operator()(const QxMubStr::String_t& s) const noexcept {
        return std::hash<std::string>()(s.Str()) ^ (s.IsNull() ? 0x9e3779b9u : 0u);
    }
};
