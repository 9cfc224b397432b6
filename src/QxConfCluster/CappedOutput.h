#pragma once
// A command's standard output as the command runner reads it: the bytes
// and line feeds read from the command are counted, and one past a limit
// raises QxMubIo::IOException_t, so that what the runner holds of one
// command stays bounded whatever the command prints. Reads from the
// command go in pieces, whatever the caller asks for (a line reader asks
// for one byte at a time).
//
// Private to the cluster component.

#include <QxMub/InputStream_t.h>
#include <QxMub/String_t.h>

#include <cstddef>

namespace QxConfCluster {

class CappedOutput : public QxMubIo::InputStream_t {
public:
    // in must outlive this stream; command names the command in the error.
    CappedOutput(QxMubIo::InputStream_t& in, const QxMubStr::String_t& command, std::size_t maxBytes,
                 std::size_t maxLines);

    using InputStream_t::Read;
    long Read(void* buffer, std::size_t length) override;
    void Close() override { m_in.Close(); }

    // Reads and drops the rest of the output under the same limits.
    void Drain();

private:
    QxMubIo::InputStream_t& m_in;
    QxMubStr::String_t m_command;
    std::size_t m_maxBytes;
    std::size_t m_maxLines;
    std::size_t m_bytes = 0;
    std::size_t m_lines = 0;
    char m_buffer[4096];
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

}  // namespace QxConfCluster
