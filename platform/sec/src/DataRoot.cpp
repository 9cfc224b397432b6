/*
 * Picks the data root from the environment, with a fixed directory as fallback.
 */
#include "DataRoot.h"

#include <cstdlib>

namespace QxSecCore {

std::filesystem::path DataRoot() {
  const char* root = std::getenv("QX_DATA_DIR");
  return (root && *root) ? std::filesystem::path(root) : std::filesystem::path("/var/opt/qxconf");
}

}  // namespace QxSecCore
