/*
 * Defines the exception's destructor out of line, in this translation unit.
 */
#include <QxMub/FileNotFoundException_t.h>

namespace QxMubIo {

FileNotFoundException_t::~FileNotFoundException_t() = default;

}  // namespace QxMubIo
