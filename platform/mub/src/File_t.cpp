/*
 * Holds a path as normalised text and asks the file system anew at each query. Name and parent are
 * worked out from the text alone. The methods that change something announce it through
 * NoteFileChange before they act and answer false on failure, whereas the makers of temporary
 * files throw.
 */
#include <QxMub/File_t.h>

#include <QxMub/FileChanges.h>

#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>

#include "Raise.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QxMubIo {

using QxMubStr::String_t;

namespace {

// Folds runs of slashes into one and drops a trailing one, but keeps the root: "a//b/" gives "a/b"
// and "//" gives "/". Components such as ".." stay, and links are not resolved.
std::string Normalize(const std::string& path) {
    // Most paths are built from normalised parts: nothing to drop.
    if (path.find("//") == std::string::npos && (path.size() <= 1 || path.back() != '/')) return path;
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// stat follows symbolic links, so the queries built on this describe the target, and a dangling
// link does not exist for them.
bool StatOf(const String_t& path, struct stat& st) {
    return !path.IsNull() && ::stat(path.c_str(), &st) == 0;
}

}  // namespace

File_t::File_t(const String_t& path) {
    if (!path.IsNull()) m_path = String_t(Normalize(path.Str()));
}

// An empty directory leaves the name as it is. With "/" the joined text starts with two slashes,
// which Normalize folds into one.
File_t::File_t(const String_t& directory, const String_t& name)
    : File_t(directory.IsEmpty() ? name : directory + Separator + name) {}

File_t::File_t(const File_t& directory, const String_t& name) : File_t(directory.m_path, name) {}

String_t File_t::GetAbsolutePath() const {
    if (IsNull() || m_path.StartsWith(Separator)) return m_path;
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    // If the current directory cannot be found, the relative path is answered unchanged, so
    // callers cannot rely on a leading slash.
    if (ec) return m_path;
    return File_t(String_t(cwd.string()), m_path).m_path;
}

String_t File_t::GetName() const {
    if (IsNull()) return m_path;
    std::size_t slash = m_path.Str().rfind('/');
    if (slash == std::string::npos) return m_path;
    // The root has an empty name, not a null one; "/a/b" gives "b".
    if (m_path.Length() == 1) return String_t("");
    return m_path.Mid(slash + 1);
}

// "/a/b" gives "/a" and "/a" gives "/", while "a" and "/" have no parent and give a null text.
String_t File_t::GetParent() const {
    if (IsNull()) return String_t();
    std::size_t slash = m_path.Str().rfind('/');
    if (slash == std::string::npos || m_path.Length() == 1) return String_t();
    return slash == 0 ? String_t(Separator) : m_path.Mid(0, slash);
}

File_t File_t::GetParentFile() const {
    String_t parent = GetParent();
    return parent.IsNull() ? File_t() : File_t(parent);
}

bool File_t::Exists() const {
    struct stat st;
    return StatOf(m_path, st);
}

bool File_t::IsDirectory() const {
    struct stat st;
    return StatOf(m_path, st) && S_ISDIR(st.st_mode);
}

bool File_t::IsFile() const {
    struct stat st;
    return StatOf(m_path, st) && S_ISREG(st.st_mode);
}

// Zero also stands for a missing file or a directory, so it does not show that an empty file
// exists.
std::uint64_t File_t::Length() const {
    struct stat st;
    return StatOf(m_path, st) && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool File_t::Mkdir() const {
    if (IsNull() || m_path.IsEmpty()) return false;
    NoteFileChange("mkdir", m_path);
    // A directory that is already there counts as success, even when another process made it
    // first; a regular file of that name does not.
    return ::mkdir(m_path.c_str(), 0777) == 0 || IsDirectory();
}

bool File_t::Mkdirs() const {
    if (IsNull() || m_path.IsEmpty()) return false;
    NoteFileChange("mkdir", m_path);
    std::error_code ec;
    std::filesystem::create_directories(m_path.Str(), ec);
    // create_directories answers false when nothing had to be made, so the result is judged by
    // what is there now.
    return IsDirectory();
}

bool File_t::Delete() const {
    if (IsNull() || m_path.IsEmpty()) return false;
    NoteFileChange("delete", m_path);
    std::error_code ec;
    // Deleting a name that does not exist answers false, and so does a directory that still has
    // entries.
    return std::filesystem::remove(m_path.Str(), ec) && !ec;
}

bool File_t::RenameTo(const File_t& destination) const {
    if (IsNull() || destination.IsNull() || m_path.IsEmpty() || destination.m_path.IsEmpty())
        return false;
    NoteFileChange("rename", m_path);
    // An existing destination file is replaced in one step; a move to another file system fails.
    return std::rename(m_path.c_str(), destination.m_path.c_str()) == 0;
}

namespace {

// Creates "<directory>/<prefix><unique>" exclusively (0600) and answers its
// descriptor; the name is left in `name`.
int CreateUnique(const String_t& prefix, const File_t& directory, std::vector<char>& name) {
    // A slash would place the file in some other directory than the one given.
    if (prefix.Find('/') != String_t::npos)
        QxMubInternal::Raise<QxMubMsg::IllegalArgumentError_t>(
            "The prefix '%1' of a temporary file holds a path separator.", {prefix});
    if (directory.IsNull())
        QxMubInternal::Raise<QxMubMsg::IllegalArgumentError_t>(
            "No directory was given for a temporary file.");
    const String_t path = directory.GetPath();
    // An empty path means the current directory, and "/" gets no second separator.
    std::string dir = path.IsEmpty() ? std::string(".") : path.Str();
    std::string pattern = (dir == "/" ? dir : dir + File_t::Separator) + prefix.Str() + "XXXXXX";
    // mkostemp writes the chosen name over the Xs, so it needs a writable buffer that ends in a
    // null character.
    name.assign(pattern.begin(), pattern.end());
    name.push_back('\0');
    NoteFileChange("create", String_t(pattern));
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        QxMubInternal::Raise<IOException_t>("Cannot create a temporary file in '%1': %2",
                                            {directory.GetAbsolutePath(), QxMubInternal::ErrnoText(error)});
    }
    return fd;
}

// Goes on after partial writes until all is out. When write fails, errno is left for the caller to
// read before its next call.
bool WriteAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

// The new file stays on disk, empty; removing it is up to the caller.
File_t File_t::CreateTempFile(const String_t& prefix, const File_t& directory) {
    std::vector<char> name;
    ::close(CreateUnique(prefix, directory, name));
    return File_t(String_t(name.data()));
}

// Fills a new file and gives it its mode before the caller learns its name. The mode comes after
// the content, so the file keeps its narrow creation mode while it is written, and fchmod is not
// subject to the umask. On failure the file is unlinked before the exception is thrown.
File_t File_t::CreateTempFileHolding(const String_t& prefix, const File_t& directory, const void* bytes,
                                     std::size_t size, unsigned mode) {
    std::vector<char> name;
    const int fd = CreateUnique(prefix, directory, name);
    const String_t path(name.data());
    bool done = WriteAll(fd, static_cast<const char*>(bytes), size);
    // Saved at once, since the calls that follow may overwrite errno.
    int error = errno;
    if (done) {
        NoteFileChange("chmod", path);
        done = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
        error = errno;
    }
    // A file system without it writes the file out when it is synced.
    if (done) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // The close runs in either case, but its error counts only when nothing failed before, so the
    // first cause is reported.
    if (::close(fd) != 0 && done) {
        done = false;
        error = errno;
    }
    if (!done) {
        NoteFileChange("delete", path);
        ::unlink(path.c_str());
        QxMubInternal::Raise<IOException_t>("Cannot write the temporary file '%1': %2",
                                            {path, QxMubInternal::ErrnoText(error)});
    }
    return File_t(path);
}

}  // namespace QxMubIo
