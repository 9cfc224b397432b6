/*
 * Takes over a byte array and reads from it through m_view.
 */
#include <QxMub/CharArrayInputStream_t.h>

#include <utility>

namespace QxMubIo {

// The view is built on the member, because the parameter has been moved from.
CharArrayInputStream_t::CharArrayInputStream_t(QxMubArray::CharArray_t bytes)
    : m_bytes(std::move(bytes)), m_view(m_bytes) {}

}  // namespace QxMubIo
