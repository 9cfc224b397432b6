#include <QxMub/CharArrayInputStream_t.h>

#include <algorithm>
#include <cstring>

namespace QxMubIo {

CharArrayInputStream_t::CharArrayInputStream_t(QxMubArray::CharArray_t bytes) : m_bytes(std::move(bytes)) {}

long CharArrayInputStream_t::Read(void* buffer, std::size_t length) {
    if (length == 0) return 0;
    if (m_pos >= m_bytes.Size()) return -1;
    std::size_t n = std::min(length, m_bytes.Size() - m_pos);
    std::memcpy(buffer, m_bytes.Data() + m_pos, n);
    m_pos += n;
    return static_cast<long>(n);
}

}  // namespace QxMubIo
