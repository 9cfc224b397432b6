#pragma once
// Traces the entry to a scope and its exit (also by an exception), at the
// level given (9 for the block traces of the library).

#include <QxMub/TraceObj_t.h>

namespace QxMubTrc {

class BlockTrace_t {
public:
    BlockTrace_t(const TraceObj_t& trace, std::uint32_t level, const QxMubStr::String_t& text,
                 const char* file, int line) noexcept;
    ~BlockTrace_t();
    BlockTrace_t(const BlockTrace_t&) = delete;
    BlockTrace_t& operator=(const BlockTrace_t&) = delete;

private:
    const TraceObj_t& m_trace;
    std::uint32_t m_level;
    const char* m_file;
    int m_line;
    bool m_on;
    QxMubStr::String_t m_text;  // kept only while the level is on
};

}  // namespace QxMubTrc
