#pragma once
// Reads a file. A file that cannot be opened for reading (missing, not
// permitted, a directory) raises QxMubIo::FileNotFoundException_t.

#include <QxMub/File_t.h>
#include <QxMub/InputStream_t.h>
#include <QxMub/String_t.h>

namespace QxMubIo {

class FileInputStream_t : public InputStream_t {
public:
    // RegularOnly: anything but a regular file raises as a missing one
    // (a FIFO never blocks the open).
    enum Kind { AnyFile, RegularOnly };

    explicit FileInputStream_t(const QxMubStr::String_t& path, Kind kind = AnyFile);
    explicit FileInputStream_t(const File_t& file, Kind kind = AnyFile);
    ~FileInputStream_t() override;

    // The file's length when it was opened.
    std::uint64_t Length() const { return m_length; }

    using InputStream_t::Read;
    long Read(void* buffer, std::size_t length) override;
    void Close() override;

private:
    QxMubStr::String_t m_path;
    int m_fd = -1;
    std::uint64_t m_length = 0;
};

}  // namespace QxMubIo
