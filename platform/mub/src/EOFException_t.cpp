/*
 * Defines the exception's destructor out of line, in this translation unit.
 */
#include <QxMub/EOFException_t.h>

namespace QxMubIo {

EOFException_t::~EOFException_t() = default;

}  // namespace QxMubIo
