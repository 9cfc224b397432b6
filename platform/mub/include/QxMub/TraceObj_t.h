#pragma once
// A trace object of one area ("conf.policy") and category. Its level mask
// comes from QX_TRACE ("conf.policy=0x1f,conf.cluster=25"); lines go to the
// file QX_TRACE_FILE names (no file: no output). A trace is written when
// every bit of its level is set in the mask. Testing the level is one
// atomic load; DoTrace never throws.

#include <QxMub/String_t.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace QxMubTrc {

// Where trace lines go; one process-wide sink. The real one appends to the
// file of QX_TRACE_FILE; tests install their own.
class TraceSink_i {
public:
    virtual ~TraceSink_i() = default;
    virtual void Write(const std::string& line) = 0;  // one line, no line feed
};

class TraceObj_t {
public:
    TraceObj_t(const QxMubStr::String_t& area, unsigned category);
    ~TraceObj_t();
    TraceObj_t(const TraceObj_t&) = delete;
    TraceObj_t& operator=(const TraceObj_t&) = delete;

    const QxMubStr::String_t& GetArea() const { return m_area; }
    unsigned GetCategory() const { return m_category; }
    std::uint32_t GetLevelMask() const { return m_mask.load(std::memory_order_relaxed); }
    void SetLevelMask(std::uint32_t mask) { m_mask.store(mask, std::memory_order_relaxed); }
    bool IsOn(std::uint32_t level) const { return (GetLevelMask() & level) == level; }

    // Writes the line when the level is on; any failure is dropped.
    void DoTrace(std::uint32_t level, const QxMubStr::String_t& text, const char* file, int line) const noexcept;

    // Parses a QX_TRACE text and sets the mask of every trace object, now
    // and of those made later ("area=mask" entries separated by commas; a
    // mask in decimal or 0x hex; an area also covers its dotted sub-areas
    // unless they have their own entry; "*=mask" or a bare mask for all).
    static void Configure(const std::string& spec);
    // The mask an area gets from a QX_TRACE text.
    static std::uint32_t MaskFor(const std::string& spec, const std::string& area);

    // Installs the sink of every trace object; nullptr restores the real
    // one. Answers the previous sink (nullptr for the real one).
    static TraceSink_i* SetSink(TraceSink_i* sink);

private:
    QxMubStr::String_t m_area;
    unsigned m_category;
    std::atomic<std::uint32_t> m_mask{0};
};

}  // namespace QxMubTrc
