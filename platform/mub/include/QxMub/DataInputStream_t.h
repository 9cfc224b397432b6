#pragma once
// Reads what DataOutputStream_t wrote (see there for the form), and lines
// of text. A stream that ends before a value is complete raises
// QxMubIo::EOFException_t (of the runtime family, as every failure here);
// a negative string count raises IOException_t. Memory grows only with the
// bytes that really arrive, so a forged count cannot make it allocate.

#include <QxMub/InputStream_t.h>
#include <QxMub/String_t.h>

#include <cstdint>

namespace QxMubIo {

class DataInputStream_t : public InputStream_t {
public:
    // Lines longer than this raise IOException_t.
    static constexpr std::size_t kMaxLineLength = 1 << 20;

    explicit DataInputStream_t(InputStream_t& in);

    using InputStream_t::Read;
    long Read(void* buffer, std::size_t length) override;
    void Close() override;  // closes the wrapped stream

    // Exactly length bytes, else EOFException_t.
    void ReadFully(void* buffer, std::size_t length);
    std::int32_t ReadInt32();
    QxMubStr::String_t ReadUTF16String();
    // The next line without its line feed (and a carriage return before
    // it); a last line without a line feed counts. EOFException_t when the
    // stream has ended before the line's first byte.
    QxMubStr::String_t ReadLine();

private:
    InputStream_t& m_in;
};

}  // namespace QxMubIo
