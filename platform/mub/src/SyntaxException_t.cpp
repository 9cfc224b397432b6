/*
 * Defines the exception's destructor out of line, with the default behaviour.
 */
#include <QxMub/SyntaxException_t.h>

namespace QxMubCfgFile {

SyntaxException_t::~SyntaxException_t() = default;

}  // namespace QxMubCfgFile
