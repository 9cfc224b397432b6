/*
 * Defines the exception's destructor here, outside the class.
 */
#include <QxMub/UnknownHostException_t.h>

namespace QxMubNet {

UnknownHostException_t::~UnknownHostException_t() = default;

}  // namespace QxMubNet
