/*
 * Serves small reads from a buffer that is filled by larger reads of the wrapped stream. The bytes
 * from m_pos up to m_end are still unread, and only when none are left is the stream asked again.
 * A read may therefore return fewer bytes than requested.
 */
#include <QxMub/BufferedInputStream_t.h>

#include <QxMub/IOException_t.h>

#include "Raise.h"

#include <algorithm>
#include <cstring>

namespace QxMubIo {

// A size of 0 becomes 1, since a refill must ask for at least one byte.
BufferedInputStream_t::BufferedInputStream_t(InputStream_t& in, std::size_t bufferSize)
    : m_in(in),
      m_buffer(std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(bufferSize, 1))),
      m_size(std::max<std::size_t>(bufferSize, 1)) {}

long BufferedInputStream_t::Read(void* buffer, std::size_t length) {
    if (m_closed) QxMubInternal::Raise<IOException_t>("The buffered stream is closed.");
    if (length == 0) return 0;
    if (m_pos == m_end) {
        // A read as large as the buffer gains nothing from copying.
        if (length >= m_size) return m_in.Read(buffer, length);
        long n = m_in.Read(m_buffer.get(), m_size);
        // m_pos and m_end stay equal here, so the next Read asks the stream again.
        if (n <= 0) return -1;
        m_pos = 0;
        m_end = static_cast<std::size_t>(n);
    }
    std::size_t n = std::min(length, m_end - m_pos);
    std::memcpy(buffer, m_buffer.get() + m_pos, n);
    m_pos += n;
    return static_cast<long>(n);
}

void BufferedInputStream_t::Close() {
    if (m_closed) return;
    m_closed = true;
    m_in.Close();
}

}  // namespace QxMubIo
