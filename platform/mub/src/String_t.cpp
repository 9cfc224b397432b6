/*
 * Holds text as bytes, read as UTF-8 when converted to UTF-16, with a flag that tells a null
 * string from an empty one. Positions count bytes, and changes of case touch ASCII letters alone,
 * so multi-byte characters keep their bytes. Trim and += change the string in place, while
 * ToLower, ToUpper and Mid build a new one.
 */
#include <QxMub/String_t.h>

#include <QxMub/CharArray_t.h>

#include "Utf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace QxMubStr {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// A null pointer leaves m_text empty and sets the flag, so the other methods can use m_text
// without a check.
String_t::String_t(const char* text) : m_text(text ? text : ""), m_null(text == nullptr) {}

String_t::String_t(const char* text, std::size_t length)
    : m_text(text ? std::string(text, length) : std::string()), m_null(text == nullptr) {}

String_t::String_t(const std::string& text) : m_text(text), m_null(false) {}

String_t::String_t(std::string&& text) : m_text(std::move(text)), m_null(false) {}

String_t::String_t(const QxMubArray::CharArray_t& bytes) : m_text(bytes.ToStdString()), m_null(false) {}

String_t String_t::FromUTF16(const std::u16string& text) { return String_t(QxMubUtf::ToUtf8(text)); }

std::u16string String_t::ToUTF16() const { return QxMubUtf::ToUtf16(m_text); }

String_t String_t::ToLower() const {
    String_t r(*this);
    std::transform(r.m_text.begin(), r.m_text.end(), r.m_text.begin(), LowerAscii);
    return r;
}

String_t String_t::ToUpper() const {
    String_t r(*this);
    std::transform(r.m_text.begin(), r.m_text.end(), r.m_text.begin(), UpperAscii);
    return r;
}

String_t& String_t::Trim() {
    std::size_t b = 0;
    std::size_t e = m_text.size();
    while (b < e && IsSpace(m_text[b])) ++b;
    while (e > b && IsSpace(m_text[e - 1])) --e;
    m_text = m_text.substr(b, e - b);
    return *this;
}

std::size_t String_t::Find(const String_t& what, std::size_t from) const {
    // A start equal to the length is let through, because an empty text is found there: searching
    // "abc" for "" from 3 gives 3.
    if (from > m_text.size()) return npos;
    return m_text.find(what.m_text, from);
}

std::size_t String_t::Find(char what, std::size_t from) const {
    if (from >= m_text.size()) return npos;
    return m_text.find(what, from);
}

// The end is exclusive and cut to the length: Mid(1, 3) of "abcde" is "bc". An empty range gives
// an empty string, but a null string stays null.
String_t String_t::Mid(std::size_t start, std::size_t end) const {
    if (m_null) return String_t();
    end = std::min(end, m_text.size());
    if (start >= end) return String_t("");
    return String_t(m_text.substr(start, end - start));
}

bool String_t::StartsWith(const String_t& prefix) const { return m_text.starts_with(prefix.m_text); }

bool String_t::EndsWith(const String_t& suffix) const { return m_text.ends_with(suffix.m_text); }

int String_t::ToInt() const {
    // strtol rather than stoi: a text that is not a number gives 0, never a throw.
    long v = std::strtol(m_text.c_str(), nullptr, 10);
    // Values beyond the range of int are clamped, so "3000000000" gives 2147483647 where long is
    // wider.
    if (v > 2147483647L) return 2147483647;
    if (v < -2147483647L - 1) return -2147483647 - 1;
    return static_cast<int>(v);
}

int String_t::Compare(const String_t& other) const {
    // Null sorts before everything else, even before the empty string, so those two are not equal
    // here.
    if (m_null != other.m_null) return m_null ? -1 : 1;
    int c = m_text.compare(other.m_text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

String_t& String_t::operator+=(const String_t& other) {
    m_text += other.m_text;
    // Appending makes the string non-null, even when the other one is null or empty.
    m_null = false;
    return *this;
}

int Compare(const String_t& a, const String_t& b, std::size_t count, bool ignoreCase) {
    const std::string& x = a.Str();
    const std::string& y = b.Str();
    for (std::size_t i = 0; i < count; ++i) {
        bool xEnd = i >= x.size();
        bool yEnd = i >= y.size();
        // The text that ends first is the smaller one: "ab" against "abc" gives -1 with count 3,
        // but 0 with count 2.
        if (xEnd || yEnd) return xEnd == yEnd ? 0 : (xEnd ? -1 : 1);
        // Compared as unsigned, so that bytes from 0x80 up sort after ASCII even where char is
        // signed.
        unsigned char cx = static_cast<unsigned char>(ignoreCase ? LowerAscii(x[i]) : x[i]);
        unsigned char cy = static_cast<unsigned char>(ignoreCase ? LowerAscii(y[i]) : y[i]);
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    return 0;
}

std::ostream& operator<<(std::ostream& out, const String_t& text) {
    if (text.IsNull()) return out << "(null)";
    return out << '"' << text.Str() << '"';
}

}  // namespace QxMubStr
