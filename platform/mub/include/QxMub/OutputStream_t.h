#pragma once
// A sink of bytes. Write takes all the bytes or raises
// QxMubIo::IOException_t. Streams that wrap another stream hold a reference
// to it and flush and close it when they are flushed and closed.

#include <QxMub/CharArray_t.h>

#include <cstddef>
#include <cstdint>

namespace QxMubIo {

class OutputStream_t {
public:
    virtual ~OutputStream_t();
    OutputStream_t(const OutputStream_t&) = delete;
    OutputStream_t& operator=(const OutputStream_t&) = delete;

    virtual void Write(const void* data, std::size_t length) = 0;
    virtual void Flush() {}
    // Closing twice is harmless; writing after Close raises IOException_t.
    virtual void Close() {}

    void Write(const QxMubArray::CharArray_t& bytes) { Write(bytes.Data(), bytes.Size()); }
    // bytes[offset, offset + length); a range outside the array is an
    // IllegalArgumentError_t.
    void Write(const QxMubArray::CharArray_t& bytes, std::size_t offset, std::size_t length);
    void WriteByte(std::uint8_t byte) { Write(&byte, 1); }

protected:
    OutputStream_t() = default;
};

}  // namespace QxMubIo
