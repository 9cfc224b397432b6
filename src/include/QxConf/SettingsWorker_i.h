#pragma once
// The settings worker as the policy operations see it: the consumer, inside
// this process, of the policies of type "configsettings". The real one is
// the process's QxConfPar::PolicyWorker; tests put a recorder in its place
// (PolicyOperation::Services).
//
// Internal to the library; hosts do not see it.

#include <QxMub/String_t.h>

#include <cstdint>

namespace QxConf {

class SettingsWorker_i {
public:
    // Job codes, each with the container ids of one queue joined by single
    // blanks.
    enum Job : std::int32_t { kCheckJob = 1, kRemoveJob = 2, kEnableJob = 3, kDisableJob = 4 };

    virtual ~SettingsWorker_i() = default;

    // Starts the worker's thread; a worker started before raises
    // QxMubMsg::IllegalStateError_t.
    virtual void Start() = 0;
    // Queues one job; a worker that is not running drops it without telling.
    // Called with the operation mutex held, never raises.
    virtual void Insert(std::int32_t job, const QxMubStr::String_t& ids) = 0;

    // The process's worker (QxConfPar::PolicyWorker::GetInstance, created by
    // the first call, thread not started). Never destroyed.
    static SettingsWorker_i& GetProcessWorker();
};

}  // namespace QxConf
