/*
 * Adds to a copy of a configuration the list of keys that changed. HasChanged searches that list
 * from the front and compares the whole key, letter case included.
 */
#include <QxMub/ChangedConfiguration_t.h>

#include <algorithm>

namespace QxMubConfig {

ChangedConfiguration_t::ChangedConfiguration_t(const Configuration_t& current,
                                               std::vector<QxMubStr::String_t> changedKeys)
    : Configuration_t(current), m_changed(std::move(changedKeys)) {}

bool ChangedConfiguration_t::HasChanged(const QxMubStr::String_t& key) const {
    return std::any_of(m_changed.begin(), m_changed.end(),
                       [&](const QxMubStr::String_t& k) { return k.Str() == key.Str(); });
}

}  // namespace QxMubConfig
