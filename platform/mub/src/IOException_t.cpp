/*
 * Anchors the exception's destructor here, out of line, with default behaviour.
 */
#include <QxMub/IOException_t.h>

namespace QxMubIo {

IOException_t::~IOException_t() = default;

}  // namespace QxMubIo
