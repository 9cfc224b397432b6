/*
 * Reads settings files whole and puts new ones in place by renaming. A writer first makes a
 * DirectoryLock and passes it to ReplaceFile or PromoteFile, which take the path and the
 * descriptor of the directory from it. Both sync the content before the rename and the directory
 * after it, so that neither the name nor the data is left behind in a crash. System errors are
 * raised as exceptions that carry the path and the reason.
 */
#include "ConfigFiles.h"

#include <QxMub/CreateMessage.h>
#include <QxMub/Dir_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/SyntaxException_t.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace QxMubConfig {
namespace {

[[noreturn]] void ThrowIo(const char* text, const std::string& path, const char* reason) {
    QxMubMsg::CreateError_t msg{QxMubStr::String_t(text)};
    msg << path << reason;
    throw QxMubIo::IOException_t(msg);
}

// The error number comes in by value, so errno is read at the call, before building the message
// can change it.
[[noreturn]] void ThrowIo(const char* text, const std::string& path, int error) {
    ThrowIo(text, path, std::strerror(error));
}

void WriteAll(int fd, const std::string& content, const std::string& path) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        // A write may take only part of the data: if 4 of 10 bytes are taken, the next round
        // offers the other 6. An interrupted call is simply repeated.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowIo("Cannot write the settings file '%1': %2.", path, errno);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

// The directory QxConf::DirectoryImpl::GetConfigDirectory names as well,
// where the settings component writes new_policy_settings.ini.
std::string ConfigDirectory() {
    return QxMubRuntime::Dir_t::Path(QxMubRuntime::Dir_t::ConfigData, QxMubStr::String_t("mub")).Str() + "/config";
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    // O_NONBLOCK: a FIFO in the file's place must not hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Only a missing file is an ordinary answer, and the text is empty then.
        if (errno == ENOENT) return false;
        ThrowIo("Cannot read the settings file '%1': %2.", path, errno);
    }
    struct stat info {};
    // The type is asked of the open descriptor, not of the path, so the answer concerns the very
    // file that is read below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        const bool regular = S_ISREG(info.st_mode);
        ::close(fd);
        if (regular) ThrowIo("Cannot read the settings file '%1': %2.", path, error);
        ThrowIo("Cannot read the settings file '%1': %2.", path, "not a regular file");
    }
    char buf[8192];
    for (;;) {
        // A short read does not mean the end of the file; only 0 does.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved because close may change errno.
            const int error = errno;
            ::close(fd);
            ThrowIo("Cannot read the settings file '%1': %2.", path, error);
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

Ini::Document ParseSettings(const std::string& text, const std::string& path) {
    try {
        return Ini::Parse(text);
    } catch (const Ini::SyntaxError& e) {
        QxMubMsg::CreateError_t msg{QxMubStr::String_t("The settings file '%1' cannot be read: %2.")};
        msg << path << e.what();
        throw QxMubCfgFile::SyntaxException_t(msg);
    }
}

void MakeDirectories(const std::string& dir) {
    std::error_code ec;
    // A directory that already exists is no error here.
    std::filesystem::create_directories(dir, ec);
    if (ec) ThrowIo("Cannot create the configuration directory '%1': %2.", dir, ec.value());
}

// An flock belongs to the open file description, so a second DirectoryLock on the same directory
// waits even inside this process. A thread that holds one must not make another, or it waits for
// itself.
DirectoryLock::DirectoryLock(const std::string& dir) : m_dir(dir) {
    MakeDirectories(dir);
    m_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) ThrowIo("Cannot open the configuration directory '%1': %2.", dir, errno);
    while (::flock(m_fd, LOCK_EX) < 0) {
        if (errno == EINTR) continue;
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        const int error = errno;
        ::close(m_fd);
        ThrowIo("Cannot lock the configuration directory '%1': %2.", dir, error);
    }
}

DirectoryLock::~DirectoryLock() { ::close(m_fd); }  // closing drops the flock

void ReplaceFile(const DirectoryLock& dir, const char* name, const std::string& content) {
    const std::string target = dir.Dir() + "/" + name;
    // The temporary file lies beside the target because rename cannot cross file systems. mkostemp
    // replaces the X's in this string, which then holds the real name for the later unlink and
    // rename.
    std::string temp = dir.Dir() + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) ThrowIo("Cannot create a temporary file for '%1': %2.", target, errno);
    try {
        WriteAll(fd, content, temp);
        // mkostemp gives access to the owner only, so the mode is widened for other readers.
        // Without the sync before the rename, a crash could leave the new name on incomplete
        // content.
        if (::fchmod(fd, 0644) < 0 || ::fsync(fd) < 0) ThrowIo("Cannot write the settings file '%1': %2.", temp, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    // close can still report a failed write; the target has not been touched at this point. The
    // descriptor is not closed again after a failure.
    if (::close(fd) < 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        ThrowIo("Cannot write the settings file '%1': %2.", temp, error);
    }
    if (::rename(temp.c_str(), target.c_str()) < 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        ThrowIo("Cannot replace the settings file '%1': %2.", target, error);
    }
    ::fsync(dir.Fd());
}

void PromoteFile(const DirectoryLock& dir, const char* from, const char* to) {
    const std::string source = dir.Dir() + "/" + from;
    const std::string target = dir.Dir() + "/" + to;
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowIo("Cannot read the settings file '%1': %2.", source, errno);
    // The sync covers data that another writer put into the file, even though this descriptor is
    // open for reading only.
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced < 0) ThrowIo("Cannot write the settings file '%1': %2.", source, error);
    // After this the source name is gone and the target holds its content.
    if (::rename(source.c_str(), target.c_str()) < 0)
        ThrowIo("Cannot replace the settings file '%1': %2.", target, errno);
    ::fsync(dir.Fd());
}

}  // namespace QxMubConfig
