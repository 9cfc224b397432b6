#pragma once
// The node's data root: QX_DATA_DIR, default /var/opt/qxconf. Read anew
// at every call so that each test case can point it elsewhere.

#include <string>

namespace QxMubInternal {

std::string DataRoot();

}  // namespace QxMubInternal
