/*
 * Runs one background thread that applies queued policy jobs to a settings cache. Insert puts jobs
 * in m_queue under m_mutex; Run builds the cache once, then loops through TakeJob, DoJob and
 * Report until Stop clears m_running. ConfParHandler follows a configuration key from the
 * notification thread and hands its value over through an atomic flag, which decides whether a job
 * changes the kept cache or rebuilds it. m_rebuildNeeded and m_lastBuildFailed carry the state of
 * the cache from one pass to the next without a lock, since the worker thread alone touches them.
 */
#include "QxConfPar/PolicyWorker.h"

#include "QxConfPar/PolicySettingsJobs.h"
#include "QxConfPar/SettingsNames.h"

#include <QxConf/ConfBase.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/Log_t.h>
#include <QxMub/MutexLock_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/RuntimeException_t.h>

#include <exception>
#include <utility>

namespace QxConfPar {

using QxConf::GetConfigBlockTrace;
using QxConf::GetConfigTrace;
using QxMubStr::String_t;

namespace {

String_t FlagText(bool flag) { return flag ? "1" : "0"; }

// Warning 197 with the caught messages: the pass failed, the thread goes on.
void ReportPassFailure(const QxMubMsg::MessageList_t& caught) {
    QxMubMsg::Message_t message = QxConf::WarnMsg(197) << kSettingsPolicyType;
    message.AddDetails(caught);
    QxMubLog::Log(message, kAppLogOption);
    QxConf::TraceMessage(GetConfigTrace(), kTraceWarning, message);
}

QxMubMsg::MessageList_t MessagesOf(const std::exception& e) {
    return QxMubMsg::MessageList_t(QxMubMsg::CreateError_t(String_t(e.what())));
}

}  // namespace

// --- ConfParHandler ----------------------------------------------------------------

ConfParHandler::ConfParHandler(const QxMubConfig::ConfigNamespace_t& nameSpace, std::function<void(bool)> onChange)
    : m_namespace(nameSpace), m_onChange(std::move(onChange)) {
    QxConf::Trace(GetConfigTrace(), kTraceDetail,
                  [&] { return "Register for namespace: '" + m_namespace.GetName() + "'"; });
    // Registered before the key is read, so that a change in between is
    // delivered rather than lost.
    m_namespace.Register(*this);
    // A platform exception is caught here so that the constructor completes. If it left the
    // constructor, the destructor would not run and the registration made above would not be taken
    // back.
    try {
        m_cacheFlag.store(m_namespace.Open().GetBool(kCacheSettingsKey));
    } catch (const QxMubMsg::Exception_t& e) {
        // Without a readable setting the worker rebuilds on every job,
        // which is always right, only slower.
        QxMubMsg::Message_t message = QxConf::WarnMsg(197) << kSettingsPolicyType;
        message.AddDetails(e.GetMessageList());
        QxConf::TraceMessage(GetConfigTrace(), kTraceWarning, message);
        m_cacheFlag.store(false);
    }
}

// Unregisters in the destructor body, while m_cacheFlag and m_onChange, which Update uses, still
// exist.
ConfParHandler::~ConfParHandler() { m_namespace.Unregister(*this); }

// Changes that do not touch the cache key are ignored. The flag is stored before m_onChange is
// called, so a callback that asks GetCacheFlag does not find the value from before the change. A
// job in progress keeps the flag it started with; the next pass reads the new one.
void ConfParHandler::Update(const QxMubConfig::ChangedConfiguration_t& changed) {
    QxMubTrc::BlockTrace_t block(GetConfigBlockTrace(), 9, "ConfParHandler::Update", __FILE__, __LINE__);
    if (!changed.HasChanged(kCacheSettingsKey)) return;
    QxConf::Trace(GetConfigTrace(), kTraceDetail,
                  [] { return String_t("Cache policy option for configuration setting policy type has changed."); });
    const bool flag = changed.GetBool(kCacheSettingsKey);
    m_cacheFlag.store(flag);
    if (m_onChange) m_onChange(flag);
}

// --- PolicyWorker --------------------------------------------------------------------

PolicyWorker* PolicyWorker::GetInstance() {
    // Created once and never destroyed: the thread may still run while the
    // process ends, and other singletons may call in during their teardown.
    static PolicyWorker* const instance = [] {
        QxMubTrc::BlockTrace_t block(GetConfigBlockTrace(), 9, "Creating policy worker instance.", __FILE__,
                                     __LINE__);
        // release() gives up ownership, so no destructor is run for the worker at exit. The
        // initialisation of a function-local static is thread-safe, so concurrent first calls get
        // the same instance.
        return std::make_unique<PolicyWorker>(NewPolicySettingsJobs(), QxConf::ConfBase::Get_NS_ConfCore()).release();
    }();
    return instance;
}

PolicyWorker::PolicyWorker(std::unique_ptr<Settings_i> settings, const QxMubConfig::ConfigNamespace_t& coreNamespace)
    : m_settings(std::move(settings)), m_coreNamespace(coreNamespace) {}

PolicyWorker::~PolicyWorker() {
    bool running;
    {
        // The lock covers only the read of the flag. Stop takes m_mutex again, and the thread
        // needs it in TakeJob to notice the stop, so holding it across the join would block both
        // sides.
        QxMubThread::MutexLock_t lock(m_mutex);
        running = m_running;
    }
    if (running && !m_thread.IsNull()) {
        try {
            Stop();
        } catch (...) {
            // A destructor reports nothing; the thread has ended either way.
        }
    }
}

void PolicyWorker::Start() {
    QxMubTrc::BlockTrace_t block(GetConfigBlockTrace(), 9, "Starting policy worker.", __FILE__, __LINE__);
    if (!m_thread.IsNull()) QxConf::Raise<QxMubMsg::IllegalStateError_t>(GetConfigTrace(), QxConf::ErrorMsg(195));
    // Under the lock: Insert may run on another thread (a change handler of
    // the notification store) while the worker starts.
    SetRunning(true);
    // The running flag is already set at this point: a thread that found it false in its first
    // TakeJob would end without doing a job.
    m_thread = QxMubThread::Thread_t("QxConf:PolicyWorker");
    try {
        m_thread.Start(*this);
    } catch (...) {
        // No thread came up to empty the queue, so Insert has to go back to dropping jobs.
        SetRunning(false);
        throw;
    }
}

void PolicyWorker::Stop() {
    QxMubTrc::BlockTrace_t block(GetConfigBlockTrace(), 9, "Stopping policy worker.", __FILE__, __LINE__);
    if (m_thread.IsNull()) QxConf::Raise<QxMubMsg::IllegalStateError_t>(GetConfigTrace(), QxConf::ErrorMsg(196));
    SetRunning(false);
    // The flag is already cleared when the observer is told, and its exceptions are swallowed so
    // that the join below is still reached.
    if (m_observer) {
        try {
            m_observer->StopRequested();
        } catch (...) {
        }
    }
    m_thread.Join();
}

void PolicyWorker::SetRunning(bool running) {
    // The flag changes under the mutex that TakeJob holds while it tests its wait condition.
    // Otherwise the signal could fall between that test and the sleep and be lost.
    QxMubThread::MutexLock_t lock(m_mutex);
    m_running = running;
    m_cond.Signal();
}

void PolicyWorker::Insert(std::uint32_t job, const String_t& ids) {
    QxMubTrc::BlockTrace_t block(GetConfigBlockTrace(), 9, "Policy working queue", __FILE__, __LINE__);
    QxMubThread::MutexLock_t lock(m_mutex);
    // The test and the push share one lock, so no job enters the queue once Stop has cleared the
    // flag. Jobs that arrive during the first build are queued and taken after it.
    if (!m_running) {
        QxConf::Trace(GetConfigTrace(), kTraceDetail,
                      [] { return String_t("Thread is not running. Job is not inserted."); });
        return;
    }
    QxConf::Trace(GetConfigTrace(), kTraceDetail, [&] {
        return "Insert job '" + QxMubStr::NumToStr(job) + "'(jobtask) with policy id: '" + ids + "'";
    });
    m_queue.push_back(Job{job, ids});
    m_cond.Signal();
}

void PolicyWorker::Done(bool normalEnd) {
    (void)normalEnd;
    QxMubTrc::BlockTrace_t block(GetConfigBlockTrace(), 9, "Done.", __FILE__, __LINE__);
}

void PolicyWorker::Run(const QxMubThread::Thread_t& thread) {
    (void)thread;
    QxMubTrc::BlockTrace_t block(GetConfigBlockTrace(), 9, "Running policy worker.", __FILE__, __LINE__);
    try {
        m_handler = std::make_unique<ConfParHandler>(m_coreNamespace, [this](bool cached) {
            if (m_observer) m_observer->CacheFlagChanged(cached);
        });
    } catch (const QxMubMsg::Exception_t& e) {
        // Without the handler the key counts as off: every job rebuilds.
        ReportPassFailure(e.GetMessageList());
    }
    // A missing handler counts as key off, here and in the loop below.
    const bool cached = m_handler && m_handler->GetCacheFlag();
    QxConf::Trace(GetConfigTrace(), kTraceDetail,
                  [&] { return "Cache configuration settings policies: '" + FlagText(cached) + "'"; });
    BuildFirst(cached);

    Job job;
    while (TakeJob(job)) {
        Pass pass;
        pass.job = job.code;
        pass.ids = job.ids;
        // Read once per pass, so that DoJob and the report to the observer work with the same
        // value even if the key changes meanwhile.
        pass.cached = m_handler && m_handler->GetCacheFlag();
        try {
            DoJob(job, pass.cached);
        } catch (const QxMubMsg::Exception_t& e) {
            pass.failed = true;
            // A failed job is reported and not queued again; the loop goes on with the next one.
            ReportPassFailure(e.GetMessageList());
        } catch (const std::exception& e) {
            pass.failed = true;
            ReportPassFailure(MessagesOf(e));
        }
        Report(pass);
    }
    // Done on the worker thread before Run returns, so the callback that captured this is gone by
    // the time the join in Stop ends.
    m_handler.reset();  // unregisters
}

void PolicyWorker::BuildFirst(bool cached) {
    if (cached) m_rebuildNeeded = false;
    Pass pass;
    pass.initial = true;
    pass.cached = cached;
    try {
        Rebuild();
    } catch (const std::exception& e) {
        // A platform exception keeps its full message list; another standard exception is reduced
        // to one message made from what().
        const QxMubMsg::MessageList_t caught = [&] {
            if (auto* platform = dynamic_cast<const QxMubMsg::Exception_t*>(&e)) return platform->GetMessageList();
            return MessagesOf(e);
        }();
        QxConf::Trace(GetConfigTrace(), kTraceError, [&] {
            return "Exception while starting settings policy type: '" + caught.Format(QxMubMsg::FMT_PREFIX) + "'.";
        });
        // The cache is half built: the next job must not work on it.
        m_rebuildNeeded = true;
        pass.failed = true;
    }
    Report(pass);
}

bool PolicyWorker::TakeJob(Job& job) {
    QxMubThread::MutexLock_t lock(m_mutex);
    QxConf::Trace(GetConfigTrace(), kTraceDetail, [&] {
        return "Running state: '" + FlagText(m_running) + "' and queue size: '" + QxMubStr::NumToStr(m_queue.size()) +
               "'.";
    });
    if (m_running && m_queue.empty()) {
        QxConf::Trace(GetConfigTrace(), kTraceDetail, [] { return String_t("Waiting for mutex condition variable."); });
        // A spurious wake-up is no job: wait until there is one or Stop came.
        m_cond.Wait(m_mutex, QxMubThread::CondVar_t::kInfinite, [this] { return !m_running || !m_queue.empty(); });
        QxConf::Trace(GetConfigTrace(), kTraceDetail, [] { return String_t("Waiting thread got condition variable."); });
    }
    // Stop wins over waiting work: with three jobs queued and the flag cleared, this returns false
    // and the three stay undone.
    if (!m_running) {
        QxConf::Trace(GetConfigTrace(), kTraceDetail, [] { return String_t("Stopping. (Running state: '0'."); });
        QxConf::Trace(GetConfigTrace(), kTraceDetail,
                      [] { return String_t("Exit policy worker thread. Running state: '0'"); });
        return false;
    }
    // Clears what the previous turn left in the caller's job, so an empty queue would yield kNoJob
    // and not the last job again.
    job = Job{};
    if (!m_queue.empty()) {
        job = std::move(m_queue.front());
        m_queue.pop_front();
    }
    return true;
}

void PolicyWorker::DoJob(const Job& job, bool cached) {
    if (!cached) {
        QxConf::Trace(GetConfigTrace(), kTraceDetail, [] { return "Cache policy settings: '" + FlagText(false) + "'"; });
        // Stays set even when the rebuild succeeds. Example: job 1 with the key off rebuilds and
        // ignores its ids; if the key is then on for job 3, RebuildIfNeeded builds once more,
        // clears the flag and Enable runs; a further job 3 only calls Enable.
        m_rebuildNeeded = true;
        Rebuild();
        return;
    }
    auto traceJob = [&](const char* what) {
        QxConf::Trace(GetConfigTrace(), kTraceDetail, [&] { return String_t(what) + " operation for id(s): '" + job.ids + "'"; });
    };
    switch (job.code) {
    case kInstall:
        traceJob("Install");
        RebuildIfNeeded();
        m_settings->Install(job.ids);
        break;
    case kRemove:
        traceJob("Remove");
        // Removing from a cache that is only stale loses nothing; one whose
        // build failed would write a file of what is left of it.
        if (m_rebuildNeeded && m_lastBuildFailed) RebuildIfNeeded();
        // After a successful build with the key off, m_rebuildNeeded is true and m_lastBuildFailed
        // false, so the removal runs without a rebuild and the flag stays set for the next
        // install, enable or disable.
        m_settings->Remove(job.ids);
        break;
    case kEnable:
        traceJob("Enable");
        RebuildIfNeeded();
        m_settings->Enable(job.ids);
        break;
    case kDisable:
        traceJob("Disable");
        RebuildIfNeeded();
        m_settings->Disable(job.ids);
        break;
    case kNoJob:
        QxConf::Trace(GetConfigTrace(), kTraceWarning, [] { return String_t("Nothing to do. Skipping job."); });
        // Even a wake-up without a job makes up for a pending rebuild, whereas an unknown code
        // such as 5 leaves it pending.
        RebuildIfNeeded();
        break;
    default:
        QxConf::Trace(GetConfigTrace(), kTraceWarning, [] { return String_t("Nothing to do. Skipping job."); });
        break;
    }
}

void PolicyWorker::RebuildIfNeeded() {
    if (m_rebuildNeeded) Rebuild();
    // Reached only when Rebuild did not throw; after a failure the flag stays set and a later job
    // tries again.
    m_rebuildNeeded = false;
}

void PolicyWorker::Rebuild() {
    // Assumes failure first, so an exception from the call below leaves the mark standing without
    // a catch here.
    m_lastBuildFailed = true;
    m_settings->Rebuild();
    m_lastBuildFailed = false;
}

void PolicyWorker::Report(Pass& pass) {
    if (!m_observer) return;
    try {
        m_observer->PassDone(pass);
    } catch (...) {
        // An observer never changes what the worker does.
    }
}

}  // namespace QxConfPar
