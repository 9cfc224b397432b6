#pragma once
// The one configuration store of the process: the three settings files of
// the configuration directory, the lock that serialises writing them, and
// the dispatcher thread that tells change handlers what changed.
//
// Locks: the write mutex (with an flock on the directory, so writers in
// other processes wait too) is held only while a file is read, changed and
// renamed into place; the registry mutex only while registrations are
// looked at. Handlers are called with neither held.

#include "ConfigIni.h"

#include <QxMub/ConfigGroup_t.h>
#include <QxMub/Configuration_t.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QxMubConfig {

class ConfigChangeHandler_i;

class ConfigStore {
public:
    static ConfigStore& Instance();
    // True once the store has been destroyed at process exit.
    static bool IsGone();

    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;
    ~ConfigStore();

    static std::string Directory();
    // The section that holds a namespace of a package in the files.
    static std::string SectionName(const std::string& package, const std::string& nameSpace);
    // Raises IllegalArgumentError_t unless the name is plain ("" allowed
    // where emptyAllowed, for the node's own package).
    static void CheckName(const std::string& name, const char* what, bool emptyAllowed = false);

    Configuration_t Open(const std::string& package, const std::string& nameSpace) const;
    ConfigGroup_t OpenPackage(const std::string& package) const;

    // Reads local_settings.ini, lets change edit it and writes it back when
    // it differs, all under the write lock; then wakes the dispatcher.
    void ChangeLocal(const std::function<void(Ini::Document&)>& change);
    // Renames new_policy_settings.ini over policy_settings.ini when it is
    // there and can be read; then wakes the dispatcher.
    void PromotePolicySettings();

    void Register(const std::string& nameSpace, ConfigChangeHandler_i& handler);
    void Unregister(const std::string& nameSpace, ConfigChangeHandler_i& handler);

private:
    struct Layers {
        Ini::Document files[3];  // default, local, policy: later ones win
    };
    struct Registration {
        std::uint64_t id;
        std::string nameSpace;
        ConfigChangeHandler_i* handler;
        Ini::Section seen;  // what the handler was last told of
    };

    ConfigStore();
    static Layers Load(const std::string& dir);
    static Ini::Section Merge(const Layers& layers, const std::string& section);

    void Changed(const std::string& dir);
    void EnsureWatch(const std::string& dir);
    void Wake();
    void Run();
    bool DrainEvents();
    void Dispatch();

    std::mutex m_writeMutex;

    mutable std::mutex m_registryMutex;
    std::condition_variable m_delivered;
    std::vector<Registration> m_registrations;
    std::uint64_t m_nextId = 1;
    std::uint64_t m_delivering = 0;  // registration being called, 0 for none

    std::mutex m_watchMutex;
    std::string m_watchedDir;
    int m_watch = -1;
    int m_inotify = -1;
    int m_wake = -1;
    bool m_stop = false;  // guarded by m_registryMutex
    std::thread m_thread;
    std::thread::id m_threadId;
};

}  // namespace QxMubConfig
