/*
 * Forwards requests for packages and the configuration directory to ConfigStore, converting
 * between String_t and the std::string used there.
 */
#include <QxMub/ConfigBase_t.h>

#include "ConfigStore.h"

namespace QxMubConfig {

ConfigGroup_t ConfigBase_t::Open(const QxMubStr::String_t& package) {
    return ConfigStore::Instance().OpenPackage(package.Str());
}

QxMubStr::String_t ConfigBase_t::GetConfigDirectory() { return QxMubStr::String_t(ConfigStore::Directory()); }

}  // namespace QxMubConfig
