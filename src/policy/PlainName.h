#pragma once
// Names that come from outside (type names, container ids, file names)
// become path components only when they are plain: not empty, not "." or
// "..", and without "/", "\", NUL or other control characters.

#include <QxMub/String_t.h>

namespace QxConf {

bool IsPlainName(const QxMubStr::String_t& name);

// Raises QxMubMsg::IllegalArgumentError_t naming what and the name (control
// characters escaped) unless the name is plain.
void CheckPlainName(const QxMubStr::String_t& name, const char* what);

}  // namespace QxConf
