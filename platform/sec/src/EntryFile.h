// One opened file of the key store. Private to qxsec.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace QxSecCore {

class EntryFile {
 public:
  // Nothing when the file does not exist; KeyStoreException when it exists
  // but cannot be opened or is no regular file. Links are not followed.
  static std::optional<EntryFile> Open(const std::filesystem::path& path);

  EntryFile(EntryFile&& other) noexcept;
  EntryFile& operator=(EntryFile&&) = delete;
  ~EntryFile();

  const std::filesystem::path& Path() const { return path_; }
  const struct stat& Info() const { return info_; }
  // The whole content; KeyStoreException when it cannot be read.
  std::string ReadAll() const;

 private:
  EntryFile(std::filesystem::path path, int fd, const struct stat& info);

  std::filesystem::path path_;
  int fd_;
  struct stat info_;
};

}  // namespace QxSecCore
