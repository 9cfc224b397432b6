#pragma once
// Reads a byte array; the stream keeps its own copy of the bytes.

#include <QxMub/ByteViewInputStream_t.h>
#include <QxMub/CharArray_t.h>
#include <QxMub/InputStream_t.h>

namespace QxMubIo {

class CharArrayInputStream_t : public InputStream_t {
public:
    explicit CharArrayInputStream_t(QxMubArray::CharArray_t bytes);

    using InputStream_t::Read;
    long Read(void* buffer, std::size_t length) override { return m_view.Read(buffer, length); }
    // Bytes not yet read.
    std::size_t Available() const { return m_view.Available(); }

private:
    QxMubArray::CharArray_t m_bytes;
    // Declared after the bytes it views.
    ByteViewInputStream_t m_view;
};

}  // namespace QxMubIo
