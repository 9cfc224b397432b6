#include <QxMub/FileChanges.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

namespace {

// Opens and syncs one slice of the paths; the writing out of the whole
// slice is started before the first wait.
bool SyncSlice(const std::vector<QxMubStr::String_t>& paths, std::size_t start, std::size_t end) {
    // Open descriptors are bounded: the slice goes in parts.
    constexpr std::size_t kPart = 128;
    for (std::size_t from = start; from < end; from += kPart) {
        std::vector<std::unique_ptr<OpenFd>> open;
        for (std::size_t i = from; i < end && i < from + kPart; ++i) {
            open.push_back(std::make_unique<OpenFd>(paths[i]));
            if (open.back()->Get() < 0) return false;
            // A file system without it still syncs below.
            (void)::sync_file_range(open.back()->Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        for (const auto& fd : open)
            if (::fsync(fd->Get()) != 0) return false;
    }
    return true;
}

}  // namespace

bool SyncPaths(const std::vector<QxMubStr::String_t>& paths) {
    // Each file has an fsync of its own, made on a few threads at once: a
    // journalling file system commits the fsyncs that wait together in one
    // journal commit, where fsyncs in turn wait for one commit each.
    constexpr std::size_t kPerThread = 64;
    constexpr std::size_t kMaxThreads = 8;
    const std::size_t threads = std::min(kMaxThreads, (paths.size() + kPerThread - 1) / kPerThread);
    if (threads <= 1) return SyncSlice(paths, 0, paths.size());
    std::atomic<bool> synced{true};
    std::vector<std::thread> workers;
    const std::size_t slice = (paths.size() + threads - 1) / threads;
    try {
        for (std::size_t t = 0; t < threads; ++t) {
            const std::size_t start = t * slice;
            const std::size_t end = std::min(paths.size(), start + slice);
            workers.emplace_back([&paths, &synced, start, end] {
                if (!SyncSlice(paths, start, end)) synced = false;
            });
        }
    } catch (const std::system_error&) {
        // No thread to spare: what is not started yet is synced here.
        const std::size_t done = workers.size() * slice;
        if (!SyncSlice(paths, done, paths.size())) synced = false;
    }
    for (std::thread& worker : workers) worker.join();
    return synced;
}

bool SyncFileSystem(const QxMubStr::String_t& path) {
    OpenFd fd(path);
    return fd.Get() >= 0 && ::syncfs(fd.Get()) == 0;
}

namespace {

// Descriptors held by every DeferredRelease of the process, and the most
// that may be: a quarter of the limit, or all of it but kOtherDescriptors
// when that is more (the listeners' connections, the calling side's pool,
// the files being written), so that a change of every policy of a large
// node is held whole under a limit such as qxconfd raises itself to.
std::atomic<long> g_held{0};
std::atomic<long> g_budgetSet{-1};
constexpr rlim_t kOtherDescriptors = 4096;

long HeldBudget() {
    const long set = g_budgetSet.load(std::memory_order_relaxed);
    if (set >= 0) return set;
    static const long budget = [] {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256L;
        const rlim_t beyondOthers = limit.rlim_cur > kOtherDescriptors ? limit.rlim_cur - kOtherDescriptors : 0;
        return static_cast<long>(std::min<rlim_t>(std::max(limit.rlim_cur / 4, beyondOthers), 1u << 16));
    }();
    return budget;
}

constexpr const char* kReleasedPrefix = "released.";

// What a DeferredRelease hands to the closing thread. The links go without
// a report of the file layer: they are no file of the node, and what a kill
// leaves of them is removed at the next start.
struct Released {
    std::vector<int> fds;
    std::vector<std::string> links;
    std::string directory;

    void Release() {
        for (const int fd : fds) ::close(fd);
        g_held.fetch_sub(static_cast<long>(fds.size()), std::memory_order_relaxed);
        fds.clear();
        for (const std::string& link : links) ::unlink(link.c_str());
        links.clear();
        if (!directory.empty()) ::rmdir(directory.c_str());
        directory.clear();
    }
};

}  // namespace

DeferredRelease::DeferredRelease(QxMubStr::String_t linkArea) : m_linkArea(std::move(linkArea)) {}

DeferredRelease::~DeferredRelease() {
    if (m_held.empty() && m_linkDirectory.empty()) return;
    Released here{std::move(m_held), std::move(m_linked), std::move(m_linkDirectory)};
    // Shared, so that it is still here to release when no thread starts.
    std::shared_ptr<Released> released;
    try {
        released = std::make_shared<Released>(std::move(here));
        std::thread([released] { released->Release(); }).detach();
    } catch (const std::exception&) {
        (released ? *released : here).Release();
    }
}

bool DeferredRelease::Hold(const QxMubStr::String_t& path) {
    if (path.IsNull()) return false;
    if (g_held.fetch_add(1, std::memory_order_relaxed) >= HeldBudget()) {
        g_held.fetch_sub(1, std::memory_order_relaxed);
        if (HoldByLink(path)) return true;
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        g_held.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    try {
        m_held.push_back(fd);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        g_held.fetch_sub(1, std::memory_order_relaxed);
    }
    return true;
}

bool DeferredRelease::HoldByLink(const QxMubStr::String_t& path) {
    if (m_linkArea.IsNull()) return false;
    try {
        if (m_linkDirectory.empty()) {
            std::string pattern = std::string(m_linkArea.c_str()) + "/" + kReleasedPrefix + "XXXXXX";
            NoteFileChange("mkdir", QxMubStr::String_t(pattern.c_str()));
            if (::mkdtemp(pattern.data()) == nullptr) {
                m_linkArea = QxMubStr::String_t();  // not to be tried at every file
                return false;
            }
            m_linkDirectory = std::move(pattern);
        }
        const std::string link = m_linkDirectory + "/" + std::to_string(m_linked.size());
        NoteFileChange("create", QxMubStr::String_t(link.c_str()));
        if (::link(path.c_str(), link.c_str()) != 0) return false;
        try {
            m_linked.push_back(link);
        } catch (const std::bad_alloc&) {
            ::unlink(link.c_str());
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void RemoveReleased(const QxMubStr::String_t& linkArea) {
    if (linkArea.IsNull()) return;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(linkArea.c_str(), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->path().filename().string().starts_with(kReleasedPrefix)) continue;
        std::error_code removing;
        std::filesystem::remove_all(it->path(), removing);
    }
}

long SetHeldBudget(long budget) { return g_budgetSet.exchange(budget < 0 ? -1 : budget); }

}  // namespace QxMubIo
