/*
 * Holds the configurations of a group as a list of sections, found by index or by exact name. The
 * sections sit behind shared pointers, which are handed to the Configuration_t objects given out.
 * Copying a group clones each section, so that the copy and the original can change separately.
 */
#include <QxMub/ConfigGroup_t.h>

#include "ConfigIni.h"

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>

namespace QxMubConfig {

ConfigGroup_t::ConfigGroup_t(const ConfigGroup_t& other) {
    m_configs.reserve(other.m_configs.size());
    for (const auto& c : other.m_configs) m_configs.push_back(std::make_shared<Ini::Section>(*c));
}

ConfigGroup_t& ConfigGroup_t::operator=(const ConfigGroup_t& other) {
    if (this != &other) {
        // The clone is finished before the swap, so if it throws, this group keeps its old
        // sections.
        ConfigGroup_t copy(other);
        m_configs.swap(copy.m_configs);
    }
    return *this;
}

int ConfigGroup_t::GetConfigCount() const { return static_cast<int>(m_configs.size()); }

Configuration_t ConfigGroup_t::GetConfig(int index) const {
    // Valid indexes run from 0 to the count less one; an empty group refuses them all.
    if (index < 0 || index >= GetConfigCount()) {
        QxMubMsg::CreateError_t msg(QxMubStr::String_t("Configuration index %1 is out of range (the group holds %2)."));
        msg << index << GetConfigCount();
        throw QxMubMsg::IllegalArgumentError_t(msg);
    }
    return Configuration_t(m_configs[static_cast<std::size_t>(index)]);
}

// An unknown name adds an empty section at the end, which GetConfigCount then includes. Use
// FindConfig to look without adding.
Configuration_t ConfigGroup_t::GetConfig(const QxMubStr::String_t& nameSpace) {
    Configuration_t found;
    if (FindConfig(nameSpace, found)) return found;
    m_configs.push_back(std::make_shared<Ini::Section>(Ini::Section{nameSpace.Str(), {}}));
    return Configuration_t(m_configs.back());
}

// When nothing matches, config is left as the caller passed it.
bool ConfigGroup_t::FindConfig(const QxMubStr::String_t& nameSpace, Configuration_t& config) const {
    for (const auto& c : m_configs) {
        if (c->name == nameSpace.Str()) {
            config = Configuration_t(c);
            return true;
        }
    }
    return false;
}

void ConfigGroup_t::Reset() { m_configs.clear(); }

}  // namespace QxMubConfig
