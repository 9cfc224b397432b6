#pragma once
// Writes settings, once: an object is built with a package name and a
// configuration group, performs one of its two operations and is then
// spent.
//
// UpdateLocal applies the group to the package's local settings (the
// remote "set"). WritePolicySettings writes the group, the merged settings
// of the settings policies, to "new_policy_settings.ini" of the
// configuration data directory and starts the configuration update (which
// promotes that file to "policy_settings.ini") only when the two files
// differ; when they are equal byte for byte the new file is deleted again.
// This component only reads "policy_settings.ini".

#include <QxMub/ConfigGroup_t.h>
#include <QxMub/String_t.h>

namespace QxConfPar {

class SettingsWriter {
public:
    SettingsWriter();  // null package, empty group: not ready
    // Copies both; a null package name means the node's own package "".
    SettingsWriter(const QxMubStr::String_t& package, const QxMubConfig::ConfigGroup_t& group);

    // A spent (or default-built) object raises QxMubMsg::IllegalStateError_t
    // (catalog 182) and touches nothing. Failures of the configuration store
    // (refused names among them) pass unchanged and leave the object ready.
    void UpdateLocal();
    // Also raises QxMubIo::IOException_t when the directory cannot be made
    // (183), the new file cannot be created (184) or written (186); the new
    // file is then not there. A comparison that fails (warning 185, traced)
    // counts as a difference.
    void WritePolicySettings();

private:
    void WriteNewSettingsFile(const QxMubStr::String_t& directory) const;
    static bool SettingsFilesEqual(const QxMubStr::String_t& directory);

    bool m_ready = false;
    QxMubStr::String_t m_package;
    QxMubConfig::ConfigGroup_t m_group;
};

}  // namespace QxConfPar
