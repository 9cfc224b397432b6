/*
 * Turns each trigger into one text line and appends it to a file. Notify builds the whole line and
 * finds the path before it takes g_writeMutex; Append then opens the file, writes, syncs if asked
 * and closes, so no descriptor outlives a trigger. Field escapes the outside text piece by piece,
 * while the separators that FormatTrigger adds itself stay bare. A failed open, write, sync or
 * close leaves as ControlException through RaiseWrite.
 */
#include <QxCtrl/TriggerLog.h>

#include <QxCtrl/ControlException.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/Dir_t.h>
#include <QxMub/MessageCatalog_t.h>
#include <QxMub/TextEscape.h>
#include <QxMub/TimeText.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace QxCtrl {

using QxMubStr::String_t;

namespace {

const QxMubMsg::MessageCatalog_t& CtrlCatalog() {
    static const QxMubMsg::MessageCatalog_t catalog(String_t("ctrl"));
    return catalog;
}

// One writer at a time in the process, so that two lines never mix.
std::mutex g_writeMutex;


// The error number comes in by value because building the message may change errno. The event is
// escaped here since Append hands over its raw text.
[[noreturn]] void RaiseWrite(const std::string& event, const std::string& path, int err) {
    QxMubMsg::CreateError_t msg(CtrlCatalog(), 1,
                                String_t("The trigger '%1' could not be handed to the control service ('%2'): %3."));
    msg << QxMubStr::EscapeControl(event) << path << std::strerror(err);
    throw ControlException(msg);
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    // Gives up ownership: the destructor then finds -1 and closes nothing.
    int Release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

void Append(const std::string& event, const std::string& path, const std::string& line, bool sync) {
    std::error_code ec;
    // The result in ec is not looked at: if the directory is missing afterwards, the open below
    // fails and reports it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640));
    if (fd.Get() < 0) RaiseWrite(event, path, errno);
    std::size_t done = 0;
    // A write may take only part of the line: if 20 of 50 bytes went out, the next call starts at
    // byte 20. An interrupted call is repeated, and a result of 0, which sets no errno, is
    // reported as EIO.
    while (done < line.size()) {
        ssize_t n = ::write(fd.Get(), line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) RaiseWrite(event, path, n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (sync && ::fsync(fd.Get()) != 0) RaiseWrite(event, path, errno);
    // Closed by hand because the destructor would drop the error. Release comes first so that the
    // descriptor is not closed a second time.
    if (::close(fd.Release()) != 0) RaiseWrite(event, path, errno);
}

}  // namespace

TriggerLog::TriggerLog(const String_t& path) : m_path(path) {}

String_t TriggerLog::GetPath() const {
    if (!m_path.IsNull()) return m_path;
    return QxMubRuntime::Dir_t::Path(QxMubRuntime::Dir_t::Data, String_t("ctrl/triggers.log"));
}

namespace {

// A field of a line: control characters and backslashes escaped as in
// every log, and the characters that separate fields as "\xHH".
std::string Field(const std::string& text, const char* separators) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // strchr also finds the end of the separator list, so a zero byte takes this branch and
        // becomes "\x00".
        if (std::strchr(separators, c) != nullptr) {
            out += "\\x";
            // A ":" is 0x3a, so its high half gives "3" and its low half "a".
            out += kHex[static_cast<unsigned char>(c) >> 4];
            out += kHex[static_cast<unsigned char>(c) & 0xf];
        } else {
            out += QxMubStr::EscapeControl(std::string(1, c));
        }
    }
    return out;
}

// Blanks, ":" and "=" in a name; the value keeps its blanks, which part
// its ids.
constexpr const char* kNameSeparators = " :=";
constexpr const char* kValueSeparators = ":=";

// The event's own kind ("CHECK_POLICY") stays as it is; what follows its
// first ":" is a type name from outside.
std::string EventField(const std::string& event) {
    const std::size_t colon = event.find(':');
    if (colon == std::string::npos) return Field(event, kNameSeparators);
    // Only the first ":" stays bare: "CHECK_POLICY:a:b c" becomes "CHECK_POLICY:a\x3ab\x20c".
    return Field(event.substr(0, colon), kNameSeparators) + ":" + Field(event.substr(colon + 1), kNameSeparators);
}

}  // namespace

std::string TriggerLog::FormatTrigger(const String_t& event, const String_t& value, const String_t& targetComponent,
                                      const Control::Options& options) {
    // The value may hold blanks, but its "=" is escaped, so " target=" cannot appear inside it and
    // marks its end.
    std::string line = EventField(event.Str()) + ":" + Field(value.Str(), kValueSeparators);
    line += " target=" + Field(options.GetTargetID().Str(), kNameSeparators);
    line += options.GetAsynchronous() ? " async=1" : " async=0";
    if (!targetComponent.IsEmpty()) line += " component=" + Field(targetComponent.Str(), kNameSeparators);
    return line;
}

void TriggerLog::Notify(const String_t& event, const String_t& value, const String_t& targetComponent,
                        const Control::Options& options) {
    std::string line = QxMubTime::NowText() + " " + FormatTrigger(event, value, targetComponent, options) + "\n";
    std::string path = GetPath().Str();
    // Held until Append returns or raises, so a line that needs several writes is not split by
    // another thread's line.
    std::lock_guard<std::mutex> lock(g_writeMutex);
    Append(event.Str(), path, line, !options.GetAsynchronous());
}

}  // namespace QxCtrl
