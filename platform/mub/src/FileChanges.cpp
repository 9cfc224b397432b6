#include <QxMub/FileChanges.h>

#include <atomic>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace QxMubIo {

namespace {

std::atomic<FileChangeHook_i*> g_hook{nullptr};

// A file descriptor closed on every path out.
class OpenFd {
public:
    explicit OpenFd(const QxMubStr::String_t& path)
        : m_fd(path.IsNull() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    OpenFd(const OpenFd&) = delete;
    OpenFd& operator=(const OpenFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

FileChangeHook_i* SetFileChangeHook(FileChangeHook_i* hook) { return g_hook.exchange(hook); }

void NoteFileChange(const char* what, const QxMubStr::String_t& path) {
    FileChangeHook_i* hook = g_hook.load(std::memory_order_acquire);
    if (hook != nullptr) hook->BeforeChange(what, path);
}

bool SyncPath(const QxMubStr::String_t& path) {
    OpenFd fd(path);
    return fd.Get() >= 0 && ::fsync(fd.Get()) == 0;
}

bool SyncPaths(const std::vector<QxMubStr::String_t>& paths) {
    // Open descriptors are bounded: the paths go in slices.
    constexpr std::size_t kSlice = 256;
    for (std::size_t start = 0; start < paths.size(); start += kSlice) {
        std::vector<std::unique_ptr<OpenFd>> open;
        for (std::size_t i = start; i < paths.size() && i < start + kSlice; ++i) {
            open.push_back(std::make_unique<OpenFd>(paths[i]));
            if (open.back()->Get() < 0) return false;
            // Starts the writing out; a file system without it still syncs below.
            (void)::sync_file_range(open.back()->Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        for (const auto& fd : open)
            if (::fsync(fd->Get()) != 0) return false;
    }
    return true;
}

bool SyncFileSystem(const QxMubStr::String_t& path) {
    OpenFd fd(path);
    return fd.Get() >= 0 && ::syncfs(fd.Get()) == 0;
}

}  // namespace QxMubIo
