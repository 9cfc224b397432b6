#pragma once
// A log that keeps the messages written to it, for tests of what the audit
// log or the application log receives:
//     auto log = std::make_unique<QxTest::RecordingLog>();
//     QxTest::RecordingLog* records = log.get();
//     QxConf::AuditLog audit(std::move(log));

#include <QxMub/CreateMessage.h>
#include <QxMub/IOException_t.h>
#include <QxMub/Log_t.h>
#include <QxMub/Message_t.h>
#include <QxMub/MessageList_t.h>

#include <mutex>
#include <string>
#include <vector>

namespace QxTest {

class RecordingLog : public QxMubLog::Log_t {
public:
    bool IsDefined() const override { return true; }
    void Write(const QxMubMsg::MessageList_t& messages, unsigned) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failing) {
            QxMubMsg::CreateError_t error(QxMubStr::String_t("Cannot write the log file '%1': %2"));
            error << "audit.log" << "No space left on device";
            throw QxMubIo::IOException_t(error);
        }
        for (const auto& m : messages) m_records.push_back(m);
    }
    // The catalog numbers of the records, in order.
    std::vector<unsigned> Numbers() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<unsigned> numbers;
        for (const auto& m : m_records) numbers.push_back(m.GetNumber());
        return numbers;
    }
    // The records' texts, to look for an id or a name in them.
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> texts;
        for (const auto& m : m_records) texts.push_back(m.Format(16).Str());
        return texts;
    }
    std::vector<QxMubMsg::Message_t> Records() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records;
    }
    // From now on every write fails as on a full disk.
    void Fail(bool failing = true) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failing = failing;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.clear();
    }

private:
    std::mutex m_mutex;
    bool m_failing = false;
    std::vector<QxMubMsg::Message_t> m_records;
};

}  // namespace QxTest
