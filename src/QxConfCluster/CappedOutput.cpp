/*
 * Read refills a fixed buffer from the wrapped stream once it is empty, checks the running byte
 * and line totals right after the refill, and then serves callers from the buffer. Drain goes
 * through Read as well, so dropped output counts against the same totals. A crossed limit ends
 * either of them with an exception.
 */
#include "CappedOutput.h"

#include <QxMub/CreateMessage.h>
#include <QxMub/IOException_t.h>
#include <QxMub/NumToStr.h>

#include <algorithm>

namespace QxConfCluster {

using QxMubStr::String_t;

namespace {

[[noreturn]] void RaiseTooLong(const String_t& command, std::size_t limit, const char* unit) {
    QxMubMsg::Message_t message = QxMubMsg::CreateError_t(
        String_t("The output of the command '%1' is longer than %2 %3; the command was stopped."));
    message << command << QxMubStr::NumToStr(limit) << String_t(unit);
    throw QxMubIo::IOException_t(message);
}

}  // namespace

CappedOutput::CappedOutput(QxMubIo::InputStream_t& in, const String_t& command, std::size_t maxBytes,
                           std::size_t maxLines)
    : m_in(in), m_command(command), m_maxBytes(maxBytes), m_maxLines(maxLines) {}

long CappedOutput::Read(void* buffer, std::size_t length) {
    if (length == 0) return 0;
    if (m_pos == m_end) {
        // One byte more than allowed is asked for, so that an output of
        // exactly the limit passes and one byte more is seen.
        const std::size_t room = m_bytes < m_maxBytes ? m_maxBytes - m_bytes : 0;
        // With a limit of 100 and 90 bytes counted, at most 11 are requested; the eleventh would
        // raise the error.
        const long n = m_in.Read(m_buffer, std::min(sizeof m_buffer, room + 1));
        if (n <= 0) return n;
        m_bytes += static_cast<std::size_t>(n);
        if (m_bytes > m_maxBytes) RaiseTooLong(m_command, m_maxBytes, "bytes");
        m_lines += static_cast<std::size_t>(std::count(m_buffer, m_buffer + n, '\n'));
        if (m_lines > m_maxLines) RaiseTooLong(m_command, m_maxLines, "lines");
        m_pos = 0;
        m_end = static_cast<std::size_t>(n);
    }
    // Leftover bytes are handed out without a refill: with 10 left, a request for 100 returns 10.
    const std::size_t count = std::min(length, m_end - m_pos);
    std::copy_n(m_buffer + m_pos, count, static_cast<char*>(buffer));
    m_pos += count;
    return static_cast<long>(count);
}

void CappedOutput::Drain() {
    char discard[4096];
    while (Read(discard, sizeof discard) > 0) {
    }
}

}  // namespace QxConfCluster
