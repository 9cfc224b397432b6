#pragma once
// Every call of the file layer that changes the file system (a file opened
// for writing or created, a rename, a deletion, a directory made, a mode
// changed) reports itself here just before it acts, so that tests can stop
// a process at any step of an operation and look at what a crash leaves.
// With no hook in place the report is one atomic load.
//
// The syncs that make changes durable live here too: they are what the
// commit of an operation relies on, and they report failures as results.

#include <QxMub/String_t.h>

#include <string>
#include <vector>

namespace QxMubIo {

class FileChangeHook_i {
public:
    virtual ~FileChangeHook_i() = default;
    // what: "open", "create", "rename", "delete", "mkdir", "chmod".
    virtual void BeforeChange(const char* what, const QxMubStr::String_t& path) = 0;
};

// Installs the hook (nullptr: none) and answers the previous one.
FileChangeHook_i* SetFileChangeHook(FileChangeHook_i* hook);
// Called by the file layer (and by code that changes files through POSIX
// calls of its own) before each change.
void NoteFileChange(const char* what, const QxMubStr::String_t& path);

// fsync of a file or of a directory (so that the entries renamed into it or
// deleted from it are on the disk); false when it cannot be opened or synced.
bool SyncPath(const QxMubStr::String_t& path);
// fsync of each path, batched: the writing out of all is started before
// the first is waited for, and a large batch is synced on a few threads at
// once. False when one cannot be opened or synced.
bool SyncPaths(const std::vector<QxMubStr::String_t>& paths);
// syncfs of the file system that holds the path.
bool SyncFileSystem(const QxMubStr::String_t& path);

// Keeps the files that a change replaces (a rename over them) or deletes
// open until a thread of its own closes them. The last reference to a
// file frees its blocks and its inode, which on a journalling file system
// costs about as much as the change itself (ext4 with online discard: some
// hundred microseconds a file); the caller need not wait for that. The
// names go at once, as without this: only the space comes back later (the
// kernel frees it when the process ends, the journal's orphan list after a
// power loss). The descriptors held at a time have a budget (a quarter of
// the process's limit, or all of it but 4,096 when that is more). Past it
// a file is held by a link of its own in a directory "released.XXXXXX" of
// the link area, unlinked by the closing thread (what a killed process
// leaves there RemoveReleased removes); with no link area, or when the link
// cannot be made, the file is freed at once.
class DeferredRelease {
public:
    // linkArea: a directory on the file system of the files to hold (null:
    // none).
    explicit DeferredRelease(QxMubStr::String_t linkArea = QxMubStr::String_t());
    // Hands what it holds to the closing thread (or releases it here when
    // no thread can be started).
    ~DeferredRelease();
    DeferredRelease(const DeferredRelease&) = delete;
    DeferredRelease& operator=(const DeferredRelease&) = delete;

    // Opens the file itself (a link is not followed) without reading it,
    // or links it, before the change that unlinks it; false when there is
    // nothing to hold there (the change then frees nothing).
    bool Hold(const QxMubStr::String_t& path);

private:
    bool HoldByLink(const QxMubStr::String_t& path);

    std::vector<int> m_held;
    QxMubStr::String_t m_linkArea;
    std::string m_linkDirectory;  // made by the first link
    std::vector<std::string> m_linked;
};

// Removes the directories "released.*" of the link area, with what they
// hold: the links of releases that a killed process did not finish.
void RemoveReleased(const QxMubStr::String_t& linkArea);

// For tests: the budget of held descriptors (negative: the one from the
// limit); answers the previous setting.
long SetHeldBudget(long budget);

}  // namespace QxMubIo
