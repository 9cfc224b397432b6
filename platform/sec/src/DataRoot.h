// Where the node's data root is. The one place that knows, so that the
// platform's directory service can take over without touching callers.
#pragma once

#include <filesystem>

namespace QxSecCore {

// QX_DATA_DIR, or /var/opt/qxconf when it is unset or empty; read on every
// call so that tests can give each case its own root.
std::filesystem::path DataRoot();

}  // namespace QxSecCore
