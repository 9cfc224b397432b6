#pragma once
// A set of configurations, one per namespace name, in the order they were
// added: a package's settings (ConfigBase_t::Open), the content of a
// settings file (QxMubCfgFile::ConfigReader_t), the group a settings
// request carries.
//
// A value: copying a group copies its configurations. The configurations
// it hands out are handles on its own, so changing one changes the group.

#include <QxMub/Configuration_t.h>
#include <QxMub/Export.h>
#include <QxMub/String_t.h>

#include <memory>
#include <vector>

namespace QxMubConfig {

class QX_EXPORT ConfigGroup_t {
public:
    ConfigGroup_t() = default;
    ConfigGroup_t(const ConfigGroup_t& other);
    ConfigGroup_t& operator=(const ConfigGroup_t& other);
    ConfigGroup_t(ConfigGroup_t&&) noexcept = default;
    ConfigGroup_t& operator=(ConfigGroup_t&&) noexcept = default;
    ~ConfigGroup_t() = default;

    int GetConfigCount() const;
    // The configuration at index, 0 to GetConfigCount() - 1; a bad index
    // raises QxMubMsg::IllegalArgumentError_t.
    Configuration_t GetConfig(int index) const;
    // (So that GetConfig(0) on a group that is not const means the index.)
    Configuration_t GetConfig(int index) { return static_cast<const ConfigGroup_t&>(*this).GetConfig(index); }
    // The group's configuration of that namespace; an empty one is added
    // when the group has none, so two reads of one name meet in one
    // configuration.
    Configuration_t GetConfig(const QxMubStr::String_t& nameSpace);
    // Like GetConfig by name, but adds nothing: false when it is missing.
    bool FindConfig(const QxMubStr::String_t& nameSpace, Configuration_t& config) const;

    // Empties the group.
    void Reset();

private:
    std::vector<std::shared_ptr<Ini::Section>> m_configs;
};

}  // namespace QxMubConfig
