#pragma once
// What a change handler is told: the namespace's configuration as it is
// now, and which of its keys changed (set, changed or removed) since the
// handler last heard of it.

#include <QxMub/Configuration_t.h>
#include <QxMub/String_t.h>

#include <vector>

namespace QxMubConfig {

class ChangedConfiguration_t : public Configuration_t {
public:
    ChangedConfiguration_t(const Configuration_t& current, std::vector<QxMubStr::String_t> changedKeys);

    bool HasChanged(const QxMubStr::String_t& key) const;
    const std::vector<QxMubStr::String_t>& GetChangedKeys() const { return m_changed; }

private:
    std::vector<QxMubStr::String_t> m_changed;
};

}  // namespace QxMubConfig
