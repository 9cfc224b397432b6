/*
 * A growable array of bytes, built from text or raw memory and compared byte by byte.
 */
#include <QxMub/CharArray_t.h>

#include <QxMub/String_t.h>

#include <cstring>

namespace QxMubArray {

// A null text gives an empty array. The text ends at its first NUL, while the constructors taking
// a size or a std::string keep NULs.
CharArray_t::CharArray_t(const char* text) {
    if (text) Append(text, std::strlen(text));
}

CharArray_t::CharArray_t(const void* data, std::size_t size) { Append(data, size); }

CharArray_t::CharArray_t(const std::string& bytes) : m_bytes(bytes.begin(), bytes.end()) {}

CharArray_t::CharArray_t(const QxMubStr::String_t& text) : CharArray_t(text.Str()) {}

void CharArray_t::Append(const void* data, std::size_t size) {
    if (size == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

// Bytes compare as unsigned, so 0x80 sorts after 0x7F. When one array begins with the other, the
// shorter sorts first: "ab" before "abc".
int CharArray_t::Compare(const CharArray_t& other) const {
    std::size_t n = std::min(Size(), other.Size());
    int c = n ? std::memcmp(Data(), other.Data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    if (Size() == other.Size()) return 0;
    return Size() < other.Size() ? -1 : 1;
}

}  // namespace QxMubArray
