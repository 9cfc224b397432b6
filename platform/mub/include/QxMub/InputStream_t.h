#pragma once
// A source of bytes. Read answers the number of bytes it placed, at least
// one unless zero were asked for, and -1 once the stream has ended.
// Failures of the source raise QxMubIo::IOException_t.
//
// Streams that wrap another stream hold a reference to it (the caller keeps
// it alive) and close it when they are closed themselves.

#include <QxMub/CharArray_t.h>

#include <cstddef>

namespace QxMubIo {

class InputStream_t {
public:
    virtual ~InputStream_t();
    InputStream_t(const InputStream_t&) = delete;
    InputStream_t& operator=(const InputStream_t&) = delete;

    virtual long Read(void* buffer, std::size_t length) = 0;
    // Closing twice is harmless; reading after Close raises IOException_t.
    virtual void Close() {}

    // Into the whole array (up to its size).
    long Read(QxMubArray::CharArray_t& buffer) { return Read(buffer.Data(), buffer.Size()); }
    // Into buffer[offset, offset + length); a range outside the array is an
    // IllegalArgumentError_t.
    long Read(QxMubArray::CharArray_t& buffer, std::size_t offset, std::size_t length);
    // One byte (0 to 255), -1 at the end.
    int Read();

protected:
    InputStream_t() = default;
};

}  // namespace QxMubIo
