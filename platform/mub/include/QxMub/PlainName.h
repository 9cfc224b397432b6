#pragma once
// A name that comes from outside (an entry alias, a node name, a library
// name) becomes part of a path; it must be a plain name first, so that
// nothing it says can leave the directory it is meant for.

#include <string_view>

namespace QxMubStr {

// Not empty, not "." or "..", and free of "/", "\\", NUL and other control
// characters (DEL included).
bool IsPlainName(std::string_view name);

}  // namespace QxMubStr
