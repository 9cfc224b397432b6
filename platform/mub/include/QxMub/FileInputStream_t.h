#pragma once
// Reads a file. A file that cannot be opened for reading (missing, not
// permitted, a directory) raises QxMubIo::FileNotFoundException_t.

#include <QxMub/File_t.h>
#include <QxMub/InputStream_t.h>
#include <QxMub/String_t.h>

namespace QxMubIo {

class FileInputStream_t : public InputStream_t {
public:
    explicit FileInputStream_t(const QxMubStr::String_t& path);
    explicit FileInputStream_t(const File_t& file);
    ~FileInputStream_t() override;

    using InputStream_t::Read;
    long Read(void* buffer, std::size_t length) override;
    void Close() override;

private:
    QxMubStr::String_t m_path;
    int m_fd = -1;
};

}  // namespace QxMubIo
