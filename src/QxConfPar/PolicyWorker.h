#pragma once
// The settings worker: the process's one thread "QxConf:PolicyWorker" that
// keeps the node's settings in step with the policies of type
// "configsettings".
//
// The notification store of the policy operations hands it one job per
// queue (Insert); the thread takes the jobs in queue order and applies each
// to the settings policy cache, which rewrites "new_policy_settings.ini"
// and triggers the configuration update when the settings changed.
// Insert only queues: the policy operation that sends notifications is
// never held up by settings work, and nothing that happens on the worker
// thread reaches the caller of Insert.
//
// Key "CACHE_CONFIGSETTINGS_POLICIES" of "conf.core", watched while the
// thread runs: on, the cache is kept between jobs and each job touches only
// the policies it names; off, every wake-up rebuilds the cache from the
// installed policy files and the job's content is not used.
//
// Lifecycle: created by the first GetInstance (thread not started), started
// once by the policy operation object, stopped by the configuration
// server. A stopped worker stays stopped: Insert drops every job, Start
// raises. The process's worker is never destroyed.
//
// Lock order: Insert may be called with the policy operation mutex held;
// the worker thread never takes that mutex.

#include <QxMub/ConfigChangeHandler_i.h>
#include <QxMub/ConfigNamespace_t.h>
#include <QxMub/CondVar_t.h>
#include <QxMub/Mutex_t.h>
#include <QxMub/Runnable_i.h>
#include <QxMub/String_t.h>
#include <QxMub/Thread_t.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace QxConfPar {

class ConfParHandler;

class PolicyWorker : public QxMubThread::Runnable_i {
public:
    // Job codes; the notification store sends 1 to 4, each with the
    // container ids of its queue joined by single blanks. 0 stands for a
    // wake-up without a job; any other code is skipped.
    enum JobCode : std::uint32_t {
        kNoJob = 0,
        kInstall = 1,  // policies installed or their headers changed: load them anew
        kRemove = 2,
        kEnable = 3,
        kDisable = 4,
    };

    // What the jobs are applied to. The real one is the settings policy
    // cache; tests put doubles in its place. Used on the worker thread only.
    class Settings_i {
    public:
        virtual ~Settings_i() = default;
        // Forgets everything held and builds the settings anew from the
        // installed settings policies, then writes the settings file.
        virtual void Rebuild() = 0;
        virtual void Install(const QxMubStr::String_t& ids) = 0;
        virtual void Remove(const QxMubStr::String_t& ids) = 0;
        virtual void Enable(const QxMubStr::String_t& ids) = 0;
        virtual void Disable(const QxMubStr::String_t& ids) = 0;
    };

    // What one turn of the thread did, for observers.
    struct Pass {
        bool initial = false;      // the settings build the thread starts with (no job)
        std::uint32_t job = kNoJob;
        QxMubStr::String_t ids;
        bool cached = false;       // the cache key as the pass read it
        bool failed = false;       // the pass reported an error
    };

    // Lets tests wait for the worker instead of sleeping. Told, on the
    // worker thread, after the first build and after every pass; on the
    // configuration's notification thread, when the cache key changed; on
    // the caller's thread, when Stop has cleared the running flag and is
    // about to wait for the thread.
    class Observer_i {
    public:
        virtual ~Observer_i() = default;
        virtual void PassDone(const Pass& pass) = 0;
        virtual void CacheFlagChanged(bool cached) { (void)cached; }
        virtual void StopRequested() {}
    };

    // The process's worker, created by the first call (thread not started).
    static PolicyWorker* GetInstance();

    // A worker applying its jobs to settings and reading the cache key from
    // the namespace given ("conf.core" for the process's worker).
    PolicyWorker(std::unique_ptr<Settings_i> settings, const QxMubConfig::ConfigNamespace_t& coreNamespace);
    // Stops a thread still running, so that it never outlives the worker.
    ~PolicyWorker() override;
    PolicyWorker(const PolicyWorker&) = delete;
    PolicyWorker& operator=(const PolicyWorker&) = delete;

    // Starts the thread. A worker that has a thread object already (also a
    // stopped one) raises QxMubMsg::IllegalStateError_t (catalog 195).
    void Start();
    // Ends the thread after the job in progress and waits for it; jobs still
    // queued are not done. Before Start: QxMubMsg::IllegalStateError_t
    // (catalog 196). A second Stop only waits again.
    void Stop();
    // Queues a job when the thread is running; otherwise the job is dropped
    // (traced). Never waits for a job to be done.
    void Insert(std::uint32_t job, const QxMubStr::String_t& ids);

    // Set before Start (nullptr: none); not owned.
    void SetObserver(Observer_i* observer) { m_observer = observer; }

    // The thread body and its end.
    void Run(const QxMubThread::Thread_t& thread) override;
    void Done(bool normalEnd) override;

private:
    struct Job {
        std::uint32_t code = kNoJob;
        QxMubStr::String_t ids;
    };

    // Waits for a job or for Stop; false when the thread is to end.
    bool TakeJob(Job& job);
    // Sets m_running under the mutex and wakes the thread.
    void SetRunning(bool running);
    void DoJob(const Job& job, bool cached);
    void RebuildIfNeeded();
    void Rebuild();
    void BuildFirst(bool cached);
    void Report(Pass& pass);

    QxMubThread::Thread_t m_thread;
    QxMubThread::Mutex_t m_mutex;     // guards m_running and m_queue
    QxMubThread::CondVar_t m_cond;    // signalled by Insert and Stop
    std::unique_ptr<Settings_i> m_settings;
    bool m_running = false;
    std::deque<Job> m_queue;
    // Worker thread only: the cache must be built anew before the next
    // cache-on job (a pass with the key off, or a build that failed).
    bool m_rebuildNeeded = false;
    bool m_lastBuildFailed = false;
    QxMubConfig::ConfigNamespace_t m_coreNamespace;
    // Lives while Run runs; null when it could not be registered.
    std::unique_ptr<ConfParHandler> m_handler;
    Observer_i* m_observer = nullptr;
};

// Keeps the cache key of "conf.core" current for the worker while its
// thread runs: reads it when built, registers for changes, unregisters when
// destroyed.
class ConfParHandler : public QxMubConfig::ConfigChangeHandler_i {
public:
    // onChange, when given, is told the new flag after a change of the key.
    explicit ConfParHandler(const QxMubConfig::ConfigNamespace_t& nameSpace,
                            std::function<void(bool)> onChange = {});
    ~ConfParHandler() override;
    ConfParHandler(const ConfParHandler&) = delete;
    ConfParHandler& operator=(const ConfParHandler&) = delete;

    void Update(const QxMubConfig::ChangedConfiguration_t& changed) override;
    // Written on the configuration's notification thread, read by the worker.
    bool GetCacheFlag() const { return m_cacheFlag.load(); }

private:
    QxMubConfig::ConfigNamespace_t m_namespace;
    std::atomic<bool> m_cacheFlag{false};
    std::function<void(bool)> m_onChange;
};

}  // namespace QxConfPar
