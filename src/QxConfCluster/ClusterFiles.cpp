/*
 * Maps product paths such as /etc/hosts onto a replaceable root directory and reads text files
 * below it line by line. PathOf joins each path to the root, which a mutex guards; WalkLines opens
 * the result, splits it at newlines and hands the lines to a visitor until that stops it, the file
 * ends or the read fails. ReadLines and VisitLines differ in which of these outcomes they count as
 * success.
 */
#include <QxConfCluster/ClusterFiles.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace QxConfCluster {

using QxMubStr::String_t;

namespace {

std::mutex g_rootMutex;
String_t g_root("/");

// Owns one descriptor and closes it on every way out of WalkLines, even when a visitor throws;
// copying is deleted because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// O_NONBLOCK: opening a FIFO must not wait for a writer. The type is
// checked on the open descriptor, so the file cannot be swapped between.
int OpenRegular(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

String_t WithoutLineEnd(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return String_t(std::move(line));
}

enum class Walk { Stopped, End, Failed };

// Whether visit stopped the walk, the file ended first, or it could not be
// read to its end within maxBytes.
Walk WalkLines(const String_t& productPath, std::size_t maxBytes,
               const std::function<bool(const String_t&)>& visit) {
    if (productPath.IsEmpty()) return Walk::Failed;
    const Descriptor fd(OpenRegular(ClusterFiles::PathOf(productPath)));
    if (fd.Get() < 0) return Walk::Failed;
    std::string line;
    std::size_t total = 0;
    char buffer[4096];
    for (;;) {
        // One byte past the limit tells a file of exactly maxBytes from a longer one.
        const std::size_t want = std::min(sizeof buffer, maxBytes + 1 - total);
        const ssize_t n = ::read(fd.Get(), buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Walk::Failed;
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            if (visit(WithoutLineEnd(line))) return Walk::Stopped;
            line.clear();
        }
        // With maxBytes 10, an 11-byte file reaches total 11 and fails here, but its complete
        // lines have already gone to the visitor.
        if (total > maxBytes) return Walk::Failed;
    }
    // A last line without a newline still counts, while a file ending in one yields no extra empty
    // line.
    if (!line.empty() && visit(WithoutLineEnd(line))) return Walk::Stopped;
    return Walk::End;
}

}  // namespace

String_t ClusterFiles::GetRoot() {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    return g_root;
}

String_t ClusterFiles::SetRoot(const String_t& root) {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    String_t previous = g_root;
    g_root = root.IsEmpty() ? String_t("/") : root;
    return previous;
}

std::string ClusterFiles::PathOf(const String_t& productPath) {
    // Dropping the leading slash matters: joining an absolute path would discard the root. With
    // root /tmp/r, /etc/x becomes /tmp/r/etc/x.
    std::filesystem::path relative = std::filesystem::path(productPath.Str()).relative_path();
    return (std::filesystem::path(GetRoot().Str()) / relative).string();
}

bool ClusterFiles::Exists(const String_t& productPath) {
    if (productPath.IsEmpty()) return false;
    // The error-code overload turns a failed lookup into false instead of an exception.
    std::error_code ec;
    return std::filesystem::exists(PathOf(productPath), ec);
}

bool ClusterFiles::ReadLines(const String_t& productPath, std::vector<String_t>& lines) {
    lines.clear();
    const Walk walk = WalkLines(productPath, kMaxFileBytes, [&](const String_t& line) {
        lines.push_back(line);
        return false;
    });
    if (walk == Walk::End) return true;
    // A file that fails midway leaves no partial result behind.
    lines.clear();
    return false;
}

bool ClusterFiles::VisitLines(const String_t& productPath, std::size_t maxBytes,
                              const std::function<bool(const String_t&)>& visit) {
    return WalkLines(productPath, maxBytes, visit) == Walk::Stopped;
}

}  // namespace QxConfCluster
