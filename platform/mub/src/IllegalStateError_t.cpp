/*
 * Gives this error type its out-of-line destructor, with default behaviour.
 */
#include <QxMub/IllegalStateError_t.h>

namespace QxMubMsg {

IllegalStateError_t::~IllegalStateError_t() = default;

}  // namespace QxMubMsg
