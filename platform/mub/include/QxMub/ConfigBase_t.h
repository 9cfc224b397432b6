#pragma once
// The configuration database of the node as a whole.

#include <QxMub/ConfigGroup_t.h>
#include <QxMub/String_t.h>

namespace QxMubConfig {

class ConfigBase_t {
public:
    // Every namespace of the package, each merged as ConfigNamespace_t::Open
    // merges it. The package "" (or a null one) is the node's own; any other
    // must be a plain name (QxMubMsg::IllegalArgumentError_t otherwise).
    static ConfigGroup_t Open(const QxMubStr::String_t& package);

    // The directory of the settings files: "conf/mub/config" below the data
    // root (QX_DATA_DIR, default /var/opt/qxconf), the directory
    // QxConf::DirectoryImpl::GetConfigDirectory names too. Looked up anew at
    // every call, so that a test may give each case its own root.
    static QxMubStr::String_t GetConfigDirectory();
};

}  // namespace QxMubConfig
