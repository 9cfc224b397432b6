/*
 * Reads a file through a descriptor that the object owns until Close or the destructor. The kind
 * of file is checked on the open descriptor, not on the path, so the answer holds for the very
 * file that will be read. Once closed, m_fd is -1: Read throws and a second Close does nothing.
 */
#include <QxMub/FileInputStream_t.h>

#include <QxMub/FileNotFoundException_t.h>

#include "Raise.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QxMubIo {

using QxMubInternal::ErrnoText;
using QxMubInternal::Raise;

FileInputStream_t::FileInputStream_t(const File_t& file, Kind kind) : FileInputStream_t(file.GetPath(), kind) {}

FileInputStream_t::FileInputStream_t(const QxMubStr::String_t& path, Kind kind) : m_path(path) {
    if (path.IsEmpty()) Raise<FileNotFoundException_t>("No file name was given for reading.");
    // Opening a FIFO without a writer would block; O_NONBLOCK lets the call return, so that the
    // check below can refuse it.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (kind == RegularOnly ? O_NONBLOCK : 0));
    if (m_fd < 0) {
        int error = errno;
        Raise<FileNotFoundException_t>("Cannot open the file '%1' for reading: %2", {path, ErrnoText(error)});
    }
    struct stat st;
    const bool known = ::fstat(m_fd, &st) == 0;
    if (known) m_length = static_cast<std::uint64_t>(st.st_size);
    // A failed fstat refuses the file only under RegularOnly; otherwise just a known directory is
    // refused.
    const char* refusal = nullptr;
    if (known && S_ISDIR(st.st_mode))
        refusal = "Cannot open the file '%1' for reading: it is a directory.";
    else if (kind == RegularOnly && (!known || !S_ISREG(st.st_mode)))
        refusal = "Cannot open the file '%1' for reading: it is not a regular file.";
    // No destructor runs for this object when this constructor throws, so the descriptor must be
    // closed here.
    if (refusal != nullptr) {
        ::close(m_fd);
        m_fd = -1;
        Raise<FileNotFoundException_t>(refusal, {path});
    }
}

FileInputStream_t::~FileInputStream_t() {
    if (m_fd >= 0) ::close(m_fd);
}

long FileInputStream_t::Read(void* buffer, std::size_t length) {
    if (m_fd < 0) Raise<IOException_t>("The file '%1' is closed.", {m_path});
    if (length == 0) return 0;
    for (;;) {
        ssize_t n = ::read(m_fd, buffer, length);
        if (n > 0) return static_cast<long>(n);
        // The system's 0 for the end of the file becomes -1, which leaves 0 to mean that no bytes
        // were asked for.
        if (n == 0) return -1;
        if (errno == EINTR) continue;
        int error = errno;
        Raise<IOException_t>("Cannot read the file '%1': %2", {m_path, ErrnoText(error)});
    }
}

void FileInputStream_t::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

}  // namespace QxMubIo
