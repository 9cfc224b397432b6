#pragma once
// A byte array: file contents, signatures, Base64 text, byte texts such as
// configuration namespace names.

#include <QxMub/Export.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QxMubStr { class String_t; }

namespace QxMubArray {

class QX_EXPORT CharArray_t {
public:
    CharArray_t() = default;
    CharArray_t(const char* text);  // the bytes before the NUL; nullptr gives an empty array
    CharArray_t(const void* data, std::size_t size);
    CharArray_t(const std::string& bytes);
    explicit CharArray_t(const QxMubStr::String_t& text);  // its UTF-8 bytes
    explicit CharArray_t(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    std::size_t Size() const { return m_bytes.size(); }
    bool IsEmpty() const { return m_bytes.empty(); }
    const std::uint8_t* Data() const { return m_bytes.data(); }
    std::uint8_t* Data() { return m_bytes.data(); }
    // The bytes as a character pointer, for byte texts.
    const char* Chars() const { return reinterpret_cast<const char*>(m_bytes.data()); }
    std::string ToStdString() const { return std::string(Chars(), m_bytes.size()); }
    const std::vector<std::uint8_t>& Vector() const { return m_bytes; }

    void Append(const void* data, std::size_t size);
    void Append(const CharArray_t& other) { Append(other.Data(), other.Size()); }
    void Append(std::uint8_t byte) { m_bytes.push_back(byte); }
    void Resize(std::size_t size) { m_bytes.resize(size); }
    void Reserve(std::size_t size) { m_bytes.reserve(size); }
    void Clear() { m_bytes.clear(); }

    std::uint8_t& operator[](std::size_t i) { return m_bytes[i]; }
    std::uint8_t operator[](std::size_t i) const { return m_bytes[i]; }

    // Byte-wise; a shorter array that is a prefix of a longer one sorts first.
    int Compare(const CharArray_t& other) const;
    friend bool operator==(const CharArray_t& a, const CharArray_t& b) { return a.m_bytes == b.m_bytes; }
    friend std::strong_ordering operator<=>(const CharArray_t& a, const CharArray_t& b) {
        return a.Compare(b) <=> 0;
    }

    // Standard container names, so that the array works with std algorithms.
    using value_type = std::uint8_t;
    std::size_t size() const { return m_bytes.size(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::uint8_t* data() { return m_bytes.data(); }
    auto begin() const { return m_bytes.begin(); }
    auto end() const { return m_bytes.end(); }
    auto begin() { return m_bytes.begin(); }
    auto end() { return m_bytes.end(); }
    void push_back(std::uint8_t byte) { m_bytes.push_back(byte); }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace QxMubArray
