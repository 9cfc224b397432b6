#pragma once
// File handling of the configuration store: the file names, whole-file
// reads, and replacing a file atomically under the directory lock.

#include "ConfigIni.h"

#include <string>

namespace QxMubConfig {

inline constexpr const char* kDefaultSettings = "default_settings.ini";
inline constexpr const char* kLocalSettings = "local_settings.ini";
inline constexpr const char* kPolicySettings = "policy_settings.ini";
inline constexpr const char* kNewPolicySettings = "new_policy_settings.ini";

// "conf/mub/config" below the data root, read anew at every call.
std::string ConfigDirectory();

// Answers false when the file does not exist; other failures raise
// QxMubIo::IOException_t.
bool ReadWholeFile(const std::string& path, std::string& text);
// Raises QxMubCfgFile::SyntaxException_t naming the file and line.
Ini::Document ParseSettings(const std::string& text, const std::string& path);
// Raises IOException_t when the directory cannot be made.
void MakeDirectories(const std::string& dir);

// Holds an exclusive flock on the directory (made when missing), so that
// writers in other processes take turns with this one.
class DirectoryLock {
public:
    explicit DirectoryLock(const std::string& dir);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    const std::string& Dir() const { return m_dir; }
    int Fd() const { return m_fd; }

private:
    std::string m_dir;
    int m_fd = -1;
};

// Writes the content into a temporary file of the directory and renames it
// over the file: readers see the old or the new file whole. On failure the
// old file stays and IOException_t is raised.
void ReplaceFile(const DirectoryLock& dir, const char* name, const std::string& content);
// Renames one file of the directory over another, its content made durable
// first.
void PromoteFile(const DirectoryLock& dir, const char* from, const char* to);

}  // namespace QxMubConfig
