#pragma once
// A named configuration namespace of the node's own package ("").
//
// Constructing one touches nothing, so handles may be static objects. The
// stored value of a key is looked up in default_settings.ini, then
// local_settings.ini, then policy_settings.ini of the configuration
// directory: the last file that holds the key wins.

#include <QxMub/Configuration_t.h>
#include <QxMub/Export.h>
#include <QxMub/String_t.h>

namespace QxMubConfig {

class ConfigChangeHandler_i;

class QX_EXPORT ConfigNamespace_t {
public:
    ConfigNamespace_t() = default;
    explicit ConfigNamespace_t(const QxMubStr::String_t& name) : m_name(name) {}

    QxMubStr::String_t GetName() const { return m_name; }

    // A snapshot of the namespace's stored attributes (empty when none is
    // stored). Raises QxMubMsg::IllegalArgumentError_t for a name that is
    // not plain, QxMubCfgFile::SyntaxException_t when a settings file cannot
    // be read as one.
    Configuration_t Open() const;

    // From now on the handler's Update is called whenever keys of this
    // namespace change. Registering the same handler twice is one
    // registration. The handler is not owned: unregister it before it dies.
    void Register(ConfigChangeHandler_i& handler) const;
    // Returns once the handler will not be called again for this namespace;
    // waits for a call to it in progress, unless called from within it.
    void Unregister(ConfigChangeHandler_i& handler) const;

private:
    QxMubStr::String_t m_name;
};

}  // namespace QxMubConfig
