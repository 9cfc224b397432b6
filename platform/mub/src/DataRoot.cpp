/*
 * Treats an empty QX_DATA_DIR like an unset one.
 */
#include "DataRoot.h"

#include <cstdlib>

namespace QxMubInternal {

std::string DataRoot() {
    const char* dir = std::getenv("QX_DATA_DIR");
    return (dir && *dir) ? dir : "/var/opt/qxconf";
}

}  // namespace QxMubInternal
