#pragma once
// Collects small writes and hands them to another stream in large pieces.
// Flush and Close pass what is collected on; the destructor does too, but
// can report no failure, so writers that must know call Close.

#include <QxMub/OutputStream_t.h>

#include <vector>

namespace QxMubIo {

class BufferedOutputStream_t : public OutputStream_t {
public:
    explicit BufferedOutputStream_t(OutputStream_t& out, std::size_t bufferSize = 8192);
    ~BufferedOutputStream_t() override;

    using OutputStream_t::Write;
    void Write(const void* data, std::size_t length) override;
    void Flush() override;  // flushes the wrapped stream too
    void Close() override;  // flushes, then closes the wrapped stream

private:
    void Drain();

    OutputStream_t& m_out;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    bool m_closed = false;
};

}  // namespace QxMubIo
