/*
 * Places the exception's destructor here, with no cleanup of its own.
 */
#include <QxMub/RuntimeException_t.h>

namespace QxMubMsg {

RuntimeException_t::~RuntimeException_t() = default;

}  // namespace QxMubMsg
