#pragma once
// Writes a file, created when missing (mode 0644 less the umask) and
// emptied unless appending. CreateNew makes a new file only: an existing
// path (a symbolic link included, which is never followed) fails to open. A file that cannot be opened for writing raises
// QxMubIo::FileNotFoundException_t; a failed write or close IOException_t.

#include <QxMub/File_t.h>
#include <QxMub/OutputStream_t.h>
#include <QxMub/String_t.h>

namespace QxMubIo {

class FileOutputStream_t : public OutputStream_t {
public:
    enum Mode { Truncate, Append, CreateNew };

    explicit FileOutputStream_t(const QxMubStr::String_t& path, bool append = false);
    FileOutputStream_t(const QxMubStr::String_t& path, Mode mode);
    explicit FileOutputStream_t(const File_t& file, bool append = false);
    ~FileOutputStream_t() override;  // closes, ignoring a failure

    using OutputStream_t::Write;
    void Write(const void* data, std::size_t length) override;
    // Puts what was written on the disk (fsync), for files that replace others.
    void Sync();
    void Close() override;

private:
    QxMubStr::String_t m_path;
    int m_fd = -1;
};

}  // namespace QxMubIo
