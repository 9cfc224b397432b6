#pragma once
// A path in the file system, and the few operations on it that answer
// success rather than raise: a failed Delete, Mkdirs or RenameTo is a false
// result for the caller to handle (RenameTo fails across file systems too,
// so that callers can fall back to a copy).
//
// The path is kept as given, with repeated and trailing separators dropped
// ("a//b/" is "a/b"); "." and ".." are not resolved. A default-constructed
// File_t is null: it names nothing, exists not, and every change fails.

#include <QxMub/Export.h>
#include <QxMub/String_t.h>

#include <cstddef>

#include <cstdint>

namespace QxMubIo {

class QX_EXPORT File_t {
public:
    static constexpr const char* Separator = "/";

    File_t() = default;
    explicit File_t(const QxMubStr::String_t& path);
    File_t(const QxMubStr::String_t& directory, const QxMubStr::String_t& name);
    File_t(const File_t& directory, const QxMubStr::String_t& name);

    bool IsNull() const { return m_path.IsNull(); }
    const QxMubStr::String_t& GetPath() const { return m_path; }
    // The path made absolute against the working directory (not resolved).
    QxMubStr::String_t GetAbsolutePath() const;
    // The last component of the path.
    QxMubStr::String_t GetName() const;
    // The path without its last component; null when there is none.
    QxMubStr::String_t GetParent() const;
    File_t GetParentFile() const;

    bool Exists() const;       // as file, directory or anything else
    bool IsDirectory() const;
    bool IsFile() const;       // a regular file
    std::uint64_t Length() const;  // 0 when missing or not a regular file

    // True when the directory exists afterwards (made now or already there).
    bool Mkdir() const;
    bool Mkdirs() const;       // with the missing parents
    // A file, a link or an empty directory.
    bool Delete() const;
    // Atomically replaces an existing destination file (POSIX rename).
    bool RenameTo(const File_t& destination) const;

    // A new empty file "<directory>/<prefix><unique>", created exclusively
    // (mode 0600) so that no other process can have it. A prefix holding a
    // separator is an IllegalArgumentError_t; a directory that is missing
    // or not writable raises IOException_t.
    static File_t CreateTempFile(const QxMubStr::String_t& prefix, const File_t& directory);
    // The same, holding the bytes and with the mode given (not limited by
    // the umask), made in one open; the writing out of the bytes to the
    // disk is started, not waited for. When it cannot be made or written,
    // IOException_t and no file is left.
    static File_t CreateTempFileHolding(const QxMubStr::String_t& prefix, const File_t& directory,
                                        const void* bytes, std::size_t size, unsigned mode);

    friend bool operator==(const File_t& a, const File_t& b) { return a.m_path == b.m_path; }

private:
    QxMubStr::String_t m_path;
};

}  // namespace QxMubIo
