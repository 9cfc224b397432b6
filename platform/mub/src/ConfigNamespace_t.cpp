/*
 * Forwards opening and change registration for one namespace, outside any package, to the
 * process-wide store.
 */
#include <QxMub/ConfigNamespace_t.h>

#include "ConfigStore.h"

namespace QxMubConfig {

// The empty package makes the section name the bare namespace, without a colon.
Configuration_t ConfigNamespace_t::Open() const { return ConfigStore::Instance().Open(std::string(), m_name.Str()); }

void ConfigNamespace_t::Register(ConfigChangeHandler_i& handler) const {
    ConfigStore::Instance().Register(m_name.Str(), handler);
}

void ConfigNamespace_t::Unregister(ConfigChangeHandler_i& handler) const {
    if (ConfigStore::IsGone()) return;  // a static handler outliving the store at exit
    ConfigStore::Instance().Unregister(m_name.Str(), handler);
}

}  // namespace QxMubConfig
