/*
 * Defines the exception's destructor out of line, in this translation unit.
 */
#include <QxMub/ConnectException_t.h>

namespace QxMubNet {

ConnectException_t::~ConnectException_t() = default;

}  // namespace QxMubNet
