/*
 * Appends the bytes of each write to an array in memory.
 */
#include <QxMub/CharArrayOutputStream_t.h>

namespace QxMubIo {

void CharArrayOutputStream_t::Write(const void* data, std::size_t length) {
    m_bytes.Append(data, length);
}

}  // namespace QxMubIo
