#pragma once
// Collects the written bytes in memory. Close changes nothing: the bytes
// can be taken before and after it.

#include <QxMub/CharArray_t.h>
#include <QxMub/OutputStream_t.h>

namespace QxMubIo {

class CharArrayOutputStream_t : public OutputStream_t {
public:
    CharArrayOutputStream_t() = default;

    using OutputStream_t::Write;
    void Write(const void* data, std::size_t length) override;

    const QxMubArray::CharArray_t& ToCharArray() const { return m_bytes; }
    std::size_t Size() const { return m_bytes.Size(); }
    void Reset() { m_bytes.Clear(); }

private:
    QxMubArray::CharArray_t m_bytes;
};

}  // namespace QxMubIo
