/*
 * Reads three layered settings files on each open, writes the local one under a mutex and a
 * directory lock, and runs one thread that tells handlers which keys changed. Writers end in
 * Changed, which renews the directory watch and wakes the thread; edits by other processes arrive
 * through inotify. Run drains both sources, then Dispatch rereads the files and compares each
 * registration's stored section with the new merge, so a needless wake delivers nothing. The
 * registry mutex guards registrations and the delivery in progress, the watch mutex the
 * descriptors and watched directory.
 */
#include "ConfigStore.h"

#include "ConfigFiles.h"

#include <QxMub/ChangedConfiguration_t.h>
#include <QxMub/ConfigChangeHandler_i.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/TextEscape.h>
#include <QxMub/TraceObj_t.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

namespace QxMubConfig {
namespace {

// The order is the precedence: Load puts entry i into files[i], and Merge lets a later file win.
constexpr std::array<const char*, 3> kLayerFiles = {kDefaultSettings, kLocalSettings, kPolicySettings};

const QxMubTrc::TraceObj_t& Trace() {
    static const QxMubTrc::TraceObj_t trace("mub.config", 0);
    return trace;
}

void TraceError(const std::string& text) { Trace().DoTrace(4, QxMubStr::String_t(text), __FILE__, __LINE__); }

constexpr std::uint32_t kDetail = 1 | 16;

// Set once the store is gone at process exit, so that a handler object
// destroyed after it can still unregister harmlessly. Constant-initialised
// and trivially destroyed: safe to read at any time.
std::atomic<bool> g_storeGone{false};

bool IsLayerFile(const char* name) {
    return std::any_of(kLayerFiles.begin(), kLayerFiles.end(),
                       [&](const char* f) { return std::strcmp(f, name) == 0; });
}

// Added or altered keys come first, in the order of after, then removed ones. From a=1, b=2, d=5
// to a=1, b=3, c=4 the result is b, c, d.
std::vector<QxMubStr::String_t> ChangedKeys(const Ini::Section& before, const Ini::Section& after) {
    std::vector<QxMubStr::String_t> changed;
    for (const auto& [key, value] : after.attrs) {
        const std::string* old = before.Find(key);
        if (old == nullptr || *old != value) changed.emplace_back(key);
    }
    for (const auto& [key, value] : before.attrs)
        if (after.Find(key) == nullptr) changed.emplace_back(key);
    return changed;
}

}  // namespace

ConfigStore& ConfigStore::Instance() {
    static ConfigStore store;
    return store;
}

// The trace object is made first so that it outlives the store.
ConfigStore::ConfigStore() { Trace(); }

bool ConfigStore::IsGone() { return g_storeGone.load(); }

ConfigStore::~ConfigStore() {
    // Raised first, so a static handler destroyed from here on skips the store in
    // ConfigNamespace_t::Unregister.
    g_storeGone.store(true);
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        // Set before the wake: a thread woken earlier could still read false and go back to an
        // endless poll.
        m_stop = true;
    }
    if (m_thread.joinable()) {
        Wake();
        // A handler that calls exit runs this destructor on the dispatcher thread, and a thread
        // cannot join itself.
        if (std::this_thread::get_id() == m_threadId)
            m_thread.detach();
        else
            m_thread.join();
    }
    if (m_inotify >= 0) ::close(m_inotify);
    if (m_wake >= 0) ::close(m_wake);
}

std::string ConfigStore::Directory() { return ConfigDirectory(); }

// Package "mub" and namespace "net" give "mub:net". Plain names hold no colon, so OpenPackage can
// split at the first one.
std::string ConfigStore::SectionName(const std::string& package, const std::string& nameSpace) {
    return package.empty() ? nameSpace : package + ":" + nameSpace;
}

void ConfigStore::CheckName(const std::string& name, const char* what, bool emptyAllowed) {
    if (emptyAllowed && name.empty()) return;
    if (Ini::IsPlainName(name)) return;
    QxMubMsg::CreateError_t msg(QxMubStr::String_t(
        "The configuration %1 name '%2' is not valid: use only letters, digits, '.', '_' and '-'."));
    msg << what << QxMubStr::EscapeControl(name);
    throw QxMubMsg::IllegalArgumentError_t(msg);
}

ConfigStore::Layers ConfigStore::Load(const std::string& dir) {
    Layers layers;
    for (std::size_t i = 0; i < kLayerFiles.size(); ++i) {
        const std::string path = dir + "/" + kLayerFiles[i];
        std::string text;
        if (ReadWholeFile(path, text)) layers.files[i] = ParseSettings(text, path);
    }
    return layers;
}

// With a=1 in the defaults, a=2 and b=3 in local and b=4 in policy, the result is a=2, b=4. A
// section found nowhere gives an empty one, not an error.
Ini::Section ConfigStore::Merge(const Layers& layers, const std::string& section) {
    Ini::Section merged{section, {}};
    for (const auto& file : layers.files)
        if (const Ini::Section* s = file.Find(section))
            for (const auto& [key, value] : s->attrs) merged.Set(key, value);
    return merged;
}

// Reads the files anew on each call and takes no lock, because the store's writers rename finished
// files into place.
Configuration_t ConfigStore::Open(const std::string& package, const std::string& nameSpace) const {
    CheckName(package, "package", true);
    CheckName(nameSpace, "namespace");
    const Layers layers = Load(Directory());
    auto body = std::make_shared<Ini::Section>(Merge(layers, SectionName(package, nameSpace)));
    body->name = nameSpace;
    return Configuration_t(std::move(body));
}

ConfigGroup_t ConfigStore::OpenPackage(const std::string& package) const {
    CheckName(package, "package", true);
    const Layers layers = Load(Directory());
    std::vector<std::string> names;  // the package's namespaces, first seen first
    for (const auto& file : layers.files) {
        for (const auto& section : file.sections) {
            const std::size_t colon = section.name.find(':');
            const std::string owner = colon == std::string::npos ? std::string() : section.name.substr(0, colon);
            // A section without a colon has the empty owner, so the empty package selects just
            // those.
            if (owner != package) continue;
            const std::string ns = colon == std::string::npos ? section.name : section.name.substr(colon + 1);
            if (std::find(names.begin(), names.end(), ns) == names.end()) names.push_back(ns);
        }
    }
    ConfigGroup_t group;
    for (const auto& ns : names) {
        Configuration_t config = group.GetConfig(QxMubStr::String_t(ns));
        for (const auto& [key, value] : Merge(layers, SectionName(package, ns)).attrs)
            config.SetAttrValue(QxMubStr::String_t(key), QxMubStr::String_t(value));
    }
    return group;
}

// The callback runs with the write mutex held, so it must not call ChangeLocal or
// PromotePolicySettings, which would wait for the same mutex. If it throws, the file stays as it
// was.
void ConfigStore::ChangeLocal(const std::function<void(Ini::Document&)>& change) {
    const std::string dir = Directory();
    {
        // Mutex and directory lock span the reading as well as the writing; otherwise two writers
        // could start from the same text and one edit would be lost.
        std::lock_guard<std::mutex> lock(m_writeMutex);
        const DirectoryLock dirLock(dir);
        const std::string path = dir + "/" + kLocalSettings;
        std::string before;
        ReadWholeFile(path, before);
        Ini::Document doc = ParseSettings(before, path);
        change(doc);
        const std::string after = Ini::Format(doc);
        if (after == before) return;
        ReplaceFile(dirLock, kLocalSettings, after);
    }
    if (Trace().IsOn(kDetail))
        Trace().DoTrace(kDetail, QxMubStr::String_t("Wrote " + dir + "/" + kLocalSettings), __FILE__, __LINE__);
    Changed(dir);
}

void ConfigStore::PromotePolicySettings() {
    const std::string dir = Directory();
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        const DirectoryLock dirLock(dir);
        const std::string path = dir + "/" + kNewPolicySettings;
        std::string text;
        if (!ReadWholeFile(path, text)) return;
        ParseSettings(text, path);  // a file that cannot be read stays where it is
        PromoteFile(dirLock, kNewPolicySettings, kPolicySettings);
    }
    if (Trace().IsOn(kDetail))
        Trace().DoTrace(kDetail, QxMubStr::String_t("Promoted " + dir + "/" + kNewPolicySettings + " to " + kPolicySettings),
                        __FILE__, __LINE__);
    Changed(dir);
}

// The explicit wake lets the store's own writes reach handlers even when inotify is unavailable.
// If the watch reports the same write as well, Dispatch finds no difference the second time.
void ConfigStore::Changed(const std::string& dir) {
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        if (!m_thread.joinable()) return;  // nobody listens
    }
    EnsureWatch(dir);  // the directory may have been made or re-rooted meanwhile
    Wake();
}

void ConfigStore::Register(const std::string& nameSpace, ConfigChangeHandler_i& handler) {
    CheckName(nameSpace, "namespace");
    const std::string dir = Directory();
    EnsureWatch(dir);
    // The baseline is taken before the registration becomes visible, so a
    // change made after Register returns is always reported.
    Ini::Section seen = Merge(Load(dir), nameSpace);
    std::lock_guard<std::mutex> lock(m_registryMutex);
    for (const auto& r : m_registrations)
        if (r.handler == &handler && r.nameSpace == nameSpace) return;
    m_registrations.push_back(Registration{m_nextId++, nameSpace, &handler, std::move(seen)});
    if (!m_thread.joinable() && !m_stop) {
        // Run first takes m_registryMutex, held here, so m_threadId is set before a handler can
        // run and have Unregister compare it.
        m_thread = std::thread([this] { Run(); });
        m_threadId = m_thread.get_id();
    }
}

// When this returns on a thread other than the dispatcher, no Update under the removed
// registration is still running. The caller must not hold a lock that Update needs, or both wait
// forever.
void ConfigStore::Unregister(const std::string& nameSpace, ConfigChangeHandler_i& handler) {
    std::unique_lock<std::mutex> lock(m_registryMutex);
    std::vector<std::uint64_t> removed;
    std::erase_if(m_registrations, [&](const Registration& r) {
        if (r.handler != &handler || r.nameSpace != nameSpace) return false;
        removed.push_back(r.id);
        return true;
    });
    if (std::this_thread::get_id() == m_threadId) return;  // from within Update: nothing to wait for
    m_delivered.wait(lock, [&] {
        return std::find(removed.begin(), removed.end(), m_delivering) == removed.end();
    });
}

void ConfigStore::EnsureWatch(const std::string& dir) {
    std::lock_guard<std::mutex> lock(m_watchMutex);
    // Made apart from inotify, so writes of this process are still delivered when inotify fails.
    if (m_wake < 0) m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_inotify < 0) {
        m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (m_inotify < 0) TraceError(std::string("inotify_init1: ") + std::strerror(errno));
    }
    if (m_inotify < 0 || (dir == m_watchedDir && m_watch >= 0)) {
        m_watchedDir = dir;
        return;
    }
    if (m_watch >= 0) ::inotify_rm_watch(m_inotify, m_watch);
    m_watchedDir = dir;
    MakeDirectories(dir);
    // The directory is watched rather than the files: a rename puts a new file under the old name,
    // which a watch on the old file would miss, and a file may not exist yet.
    m_watch = ::inotify_add_watch(m_inotify, dir.c_str(),
                                  IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF |
                                      IN_MOVE_SELF | IN_ONLYDIR);
    if (m_watch < 0) TraceError("Cannot watch '" + dir + "': " + std::strerror(errno));
}

void ConfigStore::Wake() {
    std::lock_guard<std::mutex> lock(m_watchMutex);
    if (m_wake < 0) return;
    const std::uint64_t one = 1;
    // EAGAIN means the counter is full; the descriptor is readable then anyway, so the wake is not
    // lost.
    if (::write(m_wake, &one, sizeof one) < 0 && errno != EAGAIN) TraceError("cannot wake the dispatcher");
}

// Answers whether anything worth a look happened.
bool ConfigStore::DrainEvents() {
    std::lock_guard<std::mutex> lock(m_watchMutex);
    bool relevant = false;
    std::uint64_t count = 0;
    if (m_wake >= 0 && ::read(m_wake, &count, sizeof count) > 0) relevant = true;
    if (m_inotify < 0) return relevant;
    alignas(inotify_event) char buf[8192];
    // The descriptor is non-blocking, so the loop ends once the queue is empty instead of hanging
    // with m_watchMutex held.
    for (;;) {
        const ssize_t n = ::read(m_inotify, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            // Advanced before the checks so that continue moves on to the next record. Each is a
            // header plus its padded name: 16 + 32 = 48 bytes for a name field of 32.
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            // Events were lost, so anything may have changed. An overflow record carries wd -1 and
            // must be tested before the watch comparison.
            if (ev->mask & IN_Q_OVERFLOW) {
                relevant = true;
                continue;
            }
            if (ev->wd != m_watch) continue;
            if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                if (ev->mask & IN_IGNORED) m_watch = -1;  // re-armed by the next write or Register
                relevant = true;
            } else if (ev->len > 0 && IsLayerFile(ev->name)) {
                relevant = true;
            }
        }
    }
    return relevant;
}

void ConfigStore::Run() {
    pthread_setname_np(pthread_self(), "QxMubConfig");
    for (;;) {
        // Looked at before every wait too: the wake that comes with the stop
        // may have been taken by the last DrainEvents.
        {
            std::lock_guard<std::mutex> lock(m_registryMutex);
            if (m_stop) return;
        }
        pollfd fds[2];
        nfds_t count = 0;
        {
            // The descriptors are made once and closed only by the destructor, so the copies stay
            // valid while poll runs without the mutex.
            std::lock_guard<std::mutex> lock(m_watchMutex);
            if (m_wake >= 0) fds[count++] = pollfd{m_wake, POLLIN, 0};
            if (m_inotify >= 0) fds[count++] = pollfd{m_inotify, POLLIN, 0};
        }
        if (::poll(fds, count, -1) < 0 && errno != EINTR) {
            TraceError(std::string("poll: ") + std::strerror(errno));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_registryMutex);
            if (m_stop) return;
        }
        if (DrainEvents()) Dispatch();
    }
}

void ConfigStore::Dispatch() {
    // Registrations are taken before the files are read: a baseline is then
    // never newer than what it is compared with.
    std::vector<std::pair<std::uint64_t, std::string>> targets;
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        for (const auto& r : m_registrations) targets.emplace_back(r.id, r.nameSpace);
    }
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(m_watchMutex);
        dir = m_watchedDir;
    }
    Layers layers;
    try {
        layers = Load(dir);
    } catch (const std::exception& e) {
        // A file caught half-written by another process, or broken by hand:
        // keep what handlers were told and look again at the next event.
        TraceError(std::string("Configuration change not delivered: ") + e.what());
        return;
    }
    for (const auto& [id, nameSpace] : targets) {
        Ini::Section now = Merge(layers, nameSpace);
        ConfigChangeHandler_i* handler = nullptr;
        std::vector<QxMubStr::String_t> changed;
        {
            std::lock_guard<std::mutex> lock(m_registryMutex);
            const auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
                                         [&, id = id](const Registration& r) { return r.id == id; });
            // Unregistered since the targets were taken, perhaps by a handler called earlier in
            // this round.
            if (it == m_registrations.end()) continue;
            changed = ChangedKeys(it->seen, now);
            if (changed.empty()) continue;
            // Recorded before the call, so a handler that throws is not told of the same change
            // again.
            it->seen = now;
            handler = it->handler;
            // Set under the lock that found the registration: Unregister either removes it first,
            // and the call is skipped, or sees the id and waits.
            m_delivering = id;
        }
        if (Trace().IsOn(kDetail)) {
            std::string keys;
            for (const auto& k : changed) keys += (keys.empty() ? "" : ", ") + k.Str();
            Trace().DoTrace(kDetail, QxMubStr::EscapeControl(QxMubStr::String_t("Changed in '" + nameSpace + "': " + keys)),
                            __FILE__, __LINE__);
        }
        auto body = std::make_shared<Ini::Section>(std::move(now));
        // An exception leaving the thread would end the process, and one leaving this loop would
        // keep m_delivering set.
        try {
            handler->Update(ChangedConfiguration_t(Configuration_t(std::move(body)), std::move(changed)));
        } catch (const std::exception& e) {
            TraceError("A configuration change handler of '" + nameSpace + "' failed: " + e.what());
        } catch (...) {
            TraceError("A configuration change handler of '" + nameSpace + "' failed.");
        }
        {
            // Cleared under the mutex so that a waiter in Unregister cannot check the old id and
            // then miss the notification.
            std::lock_guard<std::mutex> lock(m_registryMutex);
            m_delivering = 0;
        }
        m_delivered.notify_all();
    }
}

}  // namespace QxMubConfig
