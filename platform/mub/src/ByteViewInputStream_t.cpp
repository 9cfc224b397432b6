/*
 * Copies out the bytes from m_pos on, up to the requested length, and answers -1 once m_size is
 * reached; a zero length answers 0 even then.
 */
#include <QxMub/ByteViewInputStream_t.h>

#include <algorithm>
#include <cstring>

namespace QxMubIo {

long ByteViewInputStream_t::Read(void* buffer, std::size_t length) {
    if (length == 0) return 0;
    if (m_pos >= m_size) return -1;
    const std::size_t n = std::min(length, m_size - m_pos);
    std::memcpy(buffer, m_bytes + m_pos, n);
    m_pos += n;
    return static_cast<long>(n);
}

}  // namespace QxMubIo
