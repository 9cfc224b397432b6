#pragma once
// Reads another stream in large pieces, so that small reads cost no
// system call each.

#include <QxMub/InputStream_t.h>

#include <cstddef>
#include <memory>

namespace QxMubIo {

class BufferedInputStream_t : public InputStream_t {
public:
    explicit BufferedInputStream_t(InputStream_t& in, std::size_t bufferSize = 8192);

    using InputStream_t::Read;
    long Read(void* buffer, std::size_t length) override;
    void Close() override;  // closes the wrapped stream

private:
    InputStream_t& m_in;
    std::unique_ptr<char[]> m_buffer;  // not cleared first: only bytes read are ever copied out
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_closed = false;
};

}  // namespace QxMubIo
