/*
 * Traces "> text" on construction and "< text" on destruction, with the same level, file and line.
 * Whether the level is on is asked once, in the constructor, and the destructor goes by that
 * answer.
 */
#include <QxMub/BlockTrace_t.h>

namespace QxMubTrc {

BlockTrace_t::BlockTrace_t(const TraceObj_t& trace, std::uint32_t level, const QxMubStr::String_t& text,
                           const char* file, int line) noexcept
    : m_trace(trace), m_level(level), m_file(file), m_line(line), m_on(trace.IsOn(level)) {
    if (!m_on) return;
    try {
        m_text = text;
        m_trace.DoTrace(m_level, "> " + text, m_file, m_line);
    } catch (...) {
        // dropped, like every failing trace
    }
}

BlockTrace_t::~BlockTrace_t() {
    if (!m_on) return;
    // An exception leaving a destructor would end the program.
    try {
        m_trace.DoTrace(m_level, "< " + m_text, m_file, m_line);
    } catch (...) {
    }
}

}  // namespace QxMubTrc
