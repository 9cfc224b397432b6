/*
 * Opens one file without following a link in its last path component, and checks type and size on
 * the open descriptor rather than on the path. The descriptor then belongs to an EntryFile, which
 * closes it. ReadAll uses that same descriptor, so the file checked is the file read even if the
 * path is replaced meanwhile.
 */
#include "EntryFile.h"

#include "SecMessages.h"
#include "QxSecCore/SecCoreException.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace QxSecCore {

namespace {
// Key store files are a few KiB; the cap keeps a stray large file from
// being read into memory.
constexpr off_t kMaxEntryFileSize = 1 << 20;
}  // namespace

std::optional<EntryFile> EntryFile::Open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    Raise<KeyStoreException>(Msg::kFileUnreadable, path.string(), std::strerror(errno));
  }
  struct stat info {};
  const char* problem = nullptr;
  if (::fstat(fd, &info) != 0) problem = std::strerror(errno);
  else if (!S_ISREG(info.st_mode)) problem = "not a regular file";
  else if (info.st_size > kMaxEntryFileSize) problem = "file too large";
  // No EntryFile owns the descriptor yet, so it is closed by hand before the exception leaves.
  if (problem) {
    ::close(fd);
    Raise<KeyStoreException>(Msg::kFileUnreadable, path.string(), problem);
  }
  return EntryFile(path, fd, info);
}

EntryFile::EntryFile(std::filesystem::path path, int fd, const struct stat& info)
    : path_(std::move(path)), fd_(fd), info_(info) {}

EntryFile::EntryFile(EntryFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), info_(other.info_) {
  // Without this, both destructors would close the same descriptor.
  other.fd_ = -1;
}

EntryFile::~EntryFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string EntryFile::ReadAll() const {
  std::string content;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Raise<KeyStoreException>(Msg::kFileUnreadable, path_.string(), std::strerror(errno));
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
    // The file may grow after fstat, so the cap is checked again as bytes arrive.
    if (content.size() > static_cast<std::size_t>(kMaxEntryFileSize))
      Raise<KeyStoreException>(Msg::kFileUnreadable, path_.string(), "file too large");
  }
}

}  // namespace QxSecCore
