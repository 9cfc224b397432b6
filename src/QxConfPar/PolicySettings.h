#pragma once
// The settings policy cache of the settings worker: everything needed to
// turn the installed policies of type "configsettings" into one settings
// file.
//
// It holds its own policy cache of the settings policies' headers, a map
// from policy name to container id, and the bytes of each policy's data
// files. CreateConfigGroup merges the data of every enabled policy into one
// configuration group, in ascending policy name order and within a policy
// in data file order (so where two policies set one key, the later name
// wins); WriteSettings hands the group to SettingsWriter, which triggers the
// configuration update when it differs from "policy_settings.ini".
//
// An object is built empty, started once (Start reads every installed
// settings policy) and then kept current job by job; it is never started a
// second time: a rebuild builds a fresh object and assigns it. The
// operations other than Start, CreateConfigGroup and WriteSettings refuse
// to run before Start (QxMubMsg::IllegalStateError_t, catalog 198).
//
// An id list is a text of container ids separated by blanks. Not locked:
// used on the worker thread only.

#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyHeader.h>

#include <QxMub/CharArray_t.h>
#include <QxMub/ConfigGroup_t.h>
#include <QxMub/String_t.h>

#include <map>

namespace QxConfPar {

class PolicySettings {
public:
    PolicySettings();
    PolicySettings(const PolicySettings& other);
    // Copies every field; the policy cache is shared with the other object.
    PolicySettings& operator=(const PolicySettings& other);
    ~PolicySettings();

    // Counts as started from its first step on, even when it then fails.
    // Raises QxMubIo::IOException_t (7) when the configuration data
    // directory cannot be made, QxConf::PolicyFileException when a settings
    // policy's header file cannot be read (nothing is written then, so the
    // settings in force stay whole), and what CreateConfigGroup and
    // WriteSettings raise.
    void Start();
    // Forgets what was held for the ids (and for another id that held the
    // same policy name), reads their header and data files anew, merges and
    // writes.
    void Install(const QxMubStr::String_t& ids);
    // Forgets the ids, merges and writes.
    void Remove(const QxMubStr::String_t& ids);
    // Sets the held headers' status; the data is not read again.
    void Enable(const QxMubStr::String_t& ids);
    void Disable(const QxMubStr::String_t& ids);

    // Reads the data files of every header in the cache.
    void InitMaps();
    // Reads data file index of the header after the security checks and
    // keeps its bytes; a file that fails with a runtime exception (a failed
    // check among them) is left out (warning 207, logged). Other failures
    // pass to the caller.
    void LoadDataFile(int index, const QxConf::PolicyHeader& header);
    // Rebuilds the group from what is held. Unreadable settings data:
    // QxMubMsg::RuntimeException_t (208).
    void CreateConfigGroup();
    // Has the group written; a failure: QxMubMsg::RuntimeException_t (210).
    void WriteSettings();
    // Drops the ids from the cache and both maps.
    void DeleteId(const QxMubStr::String_t& ids);

private:
    void RequireStarted(const char* operation) const;
    // Takes the policy into the name map; a different id held under its name
    // is forgotten first.
    void TakeName(const QxConf::PolicyHeader& header);
    void DropId(const QxMubStr::String_t& id);

    std::map<QxMubStr::String_t, QxMubStr::String_t> m_names;         // policy name -> container id
    std::multimap<QxMubStr::String_t, QxMubArray::CharArray_t> m_data;  // container id -> data file bytes
    QxConf::PolicyContainer m_cache;
    QxMubConfig::ConfigGroup_t m_group;
    bool m_started = false;
};

}  // namespace QxConfPar
