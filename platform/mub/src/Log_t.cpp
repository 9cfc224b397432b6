#include <QxMub/Log_t.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/IOException_t.h>
#include <QxMub/TextEscape.h>

#include "DataRoot.h"
#include <QxMub/TimeText.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace QxMubLog {

using QxMubStr::String_t;

namespace {

// One writer at a time in the process, so that lines of two writes never mix.
std::mutex g_writeMutex;

const char* SeverityWord(QxMubMsg::Severity_e s) {
    switch (s) {
        case QxMubMsg::Severity_e::Error: return "ERROR";
        case QxMubMsg::Severity_e::Warning: return "WARNING";
        case QxMubMsg::Severity_e::Info: return "INFO";
        case QxMubMsg::Severity_e::Plain: break;
    }
    return "MESSAGE";
}

[[noreturn]] void RaiseWrite(const std::string& path, int err) {
    QxMubMsg::CreateError_t msg(String_t("Cannot write the log file '%1': %2"));
    msg << path << std::strerror(err);
    throw QxMubIo::IOException_t(msg);
}

int OpenForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
}

int OpenOrMake(const std::string& path) {
    int fd = OpenForAppend(path);
    if (fd < 0 && errno == ENOENT) {
        // The directory is made at the first write, or again after it went.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        fd = OpenForAppend(path);
    }
    if (fd < 0) RaiseWrite(path, errno);
    return fd;
}

void WriteAll(int fd, const std::string& path, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) RaiseWrite(path, n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

class ApplicationLog : public Log_t {
public:
    ApplicationLog() : Log_t(String_t(""), String_t("application.log"), String_t(program_invocation_short_name), 0) {}

    bool IsDefined() const override { return true; }

    void Write(const QxMubMsg::MessageList_t& messages, unsigned option) override {
        try {
            Log_t::Write(messages, option);
        } catch (...) {
            // Best effort: the log is written from failure paths, whose own
            // report must not be replaced by a log failure.
        }
    }

protected:
    std::string FilePath() const override { return QxMubInternal::DataRoot() + "/log/application.log"; }
};

std::atomic<Log_t*> g_replacement{nullptr};

}  // namespace

// The file stays open between writes (a log is written per record); each
// write first checks that the path still names it, so that a log moved
// away or removed (rotated) is written anew at its path.
class Log_t::OpenFile {
public:
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { Close(); }

    // Under g_writeMutex.
    void Append(const std::string& path, const std::string& text) {
        if (!IsAt(path)) {
            Close();
            m_fd = OpenOrMake(path);
            struct stat opened {};
            if (::fstat(m_fd, &opened) != 0) {
                const int err = errno;
                Close();
                RaiseWrite(path, err);
            }
            m_file = opened;
            m_path = path;
        }
        try {
            WriteAll(m_fd, path, text);
        } catch (...) {
            Close();  // opened again by the next write
            throw;
        }
    }

private:
    bool IsAt(const std::string& path) const {
        if (m_fd < 0 || path != m_path) return false;
        struct stat now {};
        return ::stat(path.c_str(), &now) == 0 && SameFile(now, m_file);
    }

    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
    std::string m_path;
    struct stat m_file {};
};

Log_t::Log_t() = default;

Log_t::Log_t(const String_t& directory, const String_t& logName, const String_t& appName, unsigned options)
    : m_directory(directory), m_logName(logName), m_appName(appName), m_options(options) {
    if (!m_directory.IsEmpty() && !m_logName.IsEmpty()) {
        const std::filesystem::path file = std::filesystem::path(m_directory.Str()) / m_logName.Str();
        m_filePath = file.string();
        m_directoryProbe = (file.parent_path() / ".").string();
    }
}

Log_t::~Log_t() = default;

std::string Log_t::FilePath() const { return m_filePath; }

String_t Log_t::GetFilePath() const { return String_t(FilePath()); }

bool Log_t::IsDefined() const {
    std::string path = FilePath();
    if (path.empty()) return false;
    // A log is written per record: a directory in place costs one call
    // ("dir/." resolves only when dir is a directory).
    if (path == m_filePath && ::access(m_directoryProbe.c_str(), W_OK) == 0) return true;
    auto dir = std::filesystem::path(path).parent_path();
    if (::access((dir / ".").c_str(), W_OK) == 0) return true;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0;
}

std::string Log_t::FormatLines(const QxMubMsg::MessageList_t& messages, const String_t& appName) {
    std::string out;
    std::string time = QxMubTime::NowText();
    for (const QxMubMsg::Message_t& m : messages) {
        out += time + " " + SeverityWord(m.GetSeverity()) + " ";
        if (!appName.IsEmpty()) out += "[" + QxMubStr::EscapeControl(appName.Str()) + "] ";
        // One line per message: details on one line with it.
        out += QxMubStr::EscapeControl(m.Format(QxMubMsg::FMT_PREFIX | QxMubMsg::FMT_DETAILS).Str());
        out += "\n";
    }
    return out;
}

void Log_t::Write(const QxMubMsg::MessageList_t& messages, unsigned option) {
    (void)option;
    if (messages.IsEmpty()) return;
    std::string path = FilePath();
    if (path.empty()) {
        QxMubMsg::CreateError_t msg(String_t("The log '%1' has no file."));
        msg << m_logName;
        throw QxMubIo::IOException_t(msg);
    }
    std::string text = FormatLines(messages, m_appName);
    std::lock_guard<std::mutex> lock(g_writeMutex);
    if (!m_open) m_open = std::make_unique<OpenFile>();
    m_open->Append(path, text);
}

Log_t& GetApplicationLog() {
    if (Log_t* r = g_replacement.load()) return *r;
    static ApplicationLog log;
    return log;
}

Log_t* SetApplicationLog(Log_t* log) { return g_replacement.exchange(log); }

void Log(const QxMubMsg::MessageList_t& messages, unsigned option) { GetApplicationLog().Write(messages, option); }

void Log(const QxMubMsg::Message_t& message, unsigned option) {
    GetApplicationLog().Write(QxMubMsg::MessageList_t(message), option);
}

}  // namespace QxMubLog
