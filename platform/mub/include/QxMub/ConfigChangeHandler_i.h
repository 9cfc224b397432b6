#pragma once
// Told of changes to a configuration namespace it was registered on
// (ConfigNamespace_t::Register).
//
// Update runs on the store's one dispatcher thread, never while the store
// is locked, so it may open configurations and apply updates itself. An
// exception leaving Update is traced and dropped. Changes written by other
// processes are delivered too.

#include <QxMub/ChangedConfiguration_t.h>

namespace QxMubConfig {

class ConfigChangeHandler_i {
public:
    virtual ~ConfigChangeHandler_i() = default;
    virtual void Update(const ChangedConfiguration_t& changed) = 0;
};

}  // namespace QxMubConfig
