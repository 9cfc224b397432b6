/*
 * Defines the error's destructor out of line; it adds no cleanup.
 */
#include <QxMub/IllegalArgumentError_t.h>

namespace QxMubMsg {

IllegalArgumentError_t::~IllegalArgumentError_t() = default;

}  // namespace QxMubMsg
