/*
 * Gives the policy core access to the process's PolicyWorker through SettingsWorker_i, forwarding
 * Start and Insert to it. A single adapter serves all callers.
 */
#include <QxConf/SettingsWorker_i.h>

#include "QxConfPar/PolicyWorker.h"

namespace QxConf {

namespace {

// The process's settings worker behind the policy core's view of it.
class ProcessSettingsWorker : public SettingsWorker_i {
public:
    ProcessSettingsWorker() : m_worker(*QxConfPar::PolicyWorker::GetInstance()) {}

    void Start() override { m_worker.Start(); }
    void Insert(std::int32_t job, const QxMubStr::String_t& ids) override {
        // The cast changes only the type; the assertions below guarantee that each job code means
        // the same on both sides.
        m_worker.Insert(static_cast<std::uint32_t>(job), ids);
    }

private:
    QxConfPar::PolicyWorker& m_worker;
};

// A renumbered job on either side fails to compile here rather than queueing the wrong kind of
// work.
static_assert(static_cast<std::uint32_t>(SettingsWorker_i::kCheckJob) == QxConfPar::PolicyWorker::kInstall);
static_assert(static_cast<std::uint32_t>(SettingsWorker_i::kRemoveJob) == QxConfPar::PolicyWorker::kRemove);
static_assert(static_cast<std::uint32_t>(SettingsWorker_i::kEnableJob) == QxConfPar::PolicyWorker::kEnable);
static_assert(static_cast<std::uint32_t>(SettingsWorker_i::kDisableJob) == QxConfPar::PolicyWorker::kDisable);

}  // namespace

// The adapter is created on the first call, and later calls return the same one. Callers must not
// delete it.
SettingsWorker_i& SettingsWorker_i::GetProcessWorker() {
    // Like the worker itself, never destroyed.
    static ProcessSettingsWorker* const worker = new ProcessSettingsWorker();
    return *worker;
}

}  // namespace QxConf
