#pragma once
// A settings worker that records the jobs it is given and counts its
// starts; it runs no thread. For the policy operations' tests.

#include <QxConf/SettingsWorker_i.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalStateError_t.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace QxTest {

class RecordingSettingsWorker : public QxConf::SettingsWorker_i {
public:
    struct Job {
        int code;
        std::string ids;
        bool operator==(const Job&) const = default;
    };

    // Like the real worker, a second start is refused.
    void Start() override {
        if (m_starts.fetch_add(1) > 0 && m_refuseRestart)
            throw QxMubMsg::IllegalStateError_t(QxMubMsg::CreateError_t("started twice"));
    }
    void Insert(std::int32_t job, const QxMubStr::String_t& ids) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(Job{job, ids.Str()});
    }

    int Starts() const { return m_starts.load(); }
    void AllowRestart() { m_refuseRestart = false; }
    std::vector<Job> Jobs() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_jobs;
    }

private:
    std::atomic<int> m_starts{0};
    bool m_refuseRestart = true;
    mutable std::mutex m_mutex;
    std::vector<Job> m_jobs;
};

}  // namespace QxTest
