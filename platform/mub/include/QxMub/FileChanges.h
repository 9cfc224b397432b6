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

}  // namespace QxMubIo
