#pragma once
// Reads bytes that it does not own: the caller keeps them, unchanged, for
// as long as the stream is read. For large arrays that a reader walks
// through once, where a copy would cost more than the reading.

#include <QxMub/CharArray_t.h>
#include <QxMub/InputStream_t.h>

#include <cstddef>

namespace QxMubIo {

class ByteViewInputStream_t : public InputStream_t {
public:
    explicit ByteViewInputStream_t(const QxMubArray::CharArray_t& bytes)
        : ByteViewInputStream_t(bytes.Data(), bytes.Size()) {}
    ByteViewInputStream_t(const void* bytes, std::size_t size)
        : m_bytes(static_cast<const unsigned char*>(bytes)), m_size(size) {}

    using InputStream_t::Read;
    long Read(void* buffer, std::size_t length) override;
    // Bytes not yet read.
    std::size_t Available() const { return m_size - m_pos; }
    // Passes over bytes, at most those left, without reading them.
    void Skip(std::size_t length) { m_pos += length < Available() ? length : Available(); }

private:
    const unsigned char* m_bytes;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace QxMubIo
