/*
 * Installs itself as the trace sink on construction and reinstates the previous one on
 * destruction, so nested captures must end in reverse order; a mutex guards the collected lines.
 */
#pragma once
// Captures the trace lines of the process for one test and puts the masks
// back afterwards.

#include <QxMub/TraceObj_t.h>

#include <mutex>
#include <string>
#include <vector>

class TraceCapture : public QxMubTrc::TraceSink_i {
public:
    TraceCapture() { m_previous = QxMubTrc::TraceObj_t::SetSink(this); }
    ~TraceCapture() override {
        QxMubTrc::TraceObj_t::SetSink(m_previous);
        QxMubTrc::TraceObj_t::Configure("");
    }
    void Write(const std::string& line) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    bool Contains(const std::string& text) {
        // Searches the copy Lines returns; holding m_mutex here as well would deadlock, since it
        // is not recursive.
        for (const auto& line : Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

private:
    QxMubTrc::TraceSink_i* m_previous = nullptr;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};
