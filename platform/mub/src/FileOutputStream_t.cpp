/*
 * Writes a file through a descriptor that the object owns, announcing the open through
 * NoteFileChange first. Write puts out all the bytes or throws, Sync waits for the disk, and Close
 * reports its failure. The destructor closes silently, so a caller who must know of errors calls
 * Sync and Close itself.
 */
#include <QxMub/FileOutputStream_t.h>

#include <QxMub/FileChanges.h>
#include <QxMub/FileNotFoundException_t.h>

#include "Raise.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace QxMubIo {

using QxMubInternal::ErrnoText;
using QxMubInternal::Raise;

FileOutputStream_t::FileOutputStream_t(const File_t& file, bool append)
    : FileOutputStream_t(file.GetPath(), append) {}

FileOutputStream_t::FileOutputStream_t(const QxMubStr::String_t& path, bool append)
    : FileOutputStream_t(path, append ? Append : Truncate) {}

FileOutputStream_t::FileOutputStream_t(const QxMubStr::String_t& path, Mode mode) : m_path(path) {
    if (path.IsEmpty()) Raise<FileNotFoundException_t>("No file name was given for writing.");
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (mode == Truncate) flags |= O_TRUNC;
    if (mode == Append) flags |= O_APPEND;
    // O_EXCL makes the open fail when the name exists, even as a dangling symbolic link.
    if (mode == CreateNew) flags |= O_EXCL | O_NOFOLLOW;
    NoteFileChange("open", path);
    m_fd = ::open(path.c_str(), flags, 0644);
    if (m_fd < 0) {
        int error = errno;
        Raise<FileNotFoundException_t>("Cannot open the file '%1' for writing: %2", {path, ErrnoText(error)});
    }
}

FileOutputStream_t::~FileOutputStream_t() {
    if (m_fd >= 0) ::close(m_fd);
}

void FileOutputStream_t::Write(const void* data, std::size_t length) {
    if (m_fd < 0) Raise<IOException_t>("The file '%1' is closed.", {m_path});
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        // The system may take only part of the data: if 4 of 10 bytes go, the next round offers
        // the other 6.
        ssize_t n = ::write(m_fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A result of 0 sets no errno, so EIO stands in for the message.
            int error = n < 0 ? errno : EIO;
            Raise<IOException_t>("Cannot write the file '%1': %2", {m_path, ErrnoText(error)});
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void FileOutputStream_t::Sync() {
    if (m_fd < 0) Raise<IOException_t>("The file '%1' is closed.", {m_path});
    if (::fsync(m_fd) != 0) {
        int error = errno;
        Raise<IOException_t>("Cannot write the file '%1' to disk: %2", {m_path, ErrnoText(error)});
    }
}

void FileOutputStream_t::Close() {
    if (m_fd < 0) return;
    int fd = m_fd;
    // Cleared before the close, so that after a failure the destructor does not close the same
    // number again, which may by then belong to another file.
    m_fd = -1;
    // Linux frees the descriptor even when close is interrupted, so EINTR is no failure here and
    // there is no retry.
    if (::close(fd) != 0 && errno != EINTR) {
        int error = errno;
        Raise<IOException_t>("Cannot close the file '%1': %2", {m_path, ErrnoText(error)});
    }
}

}  // namespace QxMubIo
