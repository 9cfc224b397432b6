#pragma once
// Writes numbers and texts in the platform's one binary form, which
// DataInputStream_t reads back:
//   int32   4 bytes, big-endian, two's complement
//   UTF-16 string  an int32 count of UTF-16 code units, then the units,
//                  each big-endian (a null text is written as empty)

#include <QxMub/OutputStream_t.h>
#include <QxMub/String_t.h>

#include <cstdint>

namespace QxMubIo {

class DataOutputStream_t : public OutputStream_t {
public:
    explicit DataOutputStream_t(OutputStream_t& out);

    using OutputStream_t::Write;
    void Write(const void* data, std::size_t length) override;
    void Flush() override;
    void Close() override;  // closes the wrapped stream

    void WriteInt32(std::int32_t value);
    // A text longer than an int32 count can carry is an IOException_t.
    void WriteUTF16String(const QxMubStr::String_t& text);

private:
    OutputStream_t& m_out;
};

}  // namespace QxMubIo
