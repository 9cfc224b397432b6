/*
 * Keeps the installed policies' headers in a cache, serves queries from it, and holds the steps
 * that the changing operations share. One object serves the process: its construction completes an
 * interrupted change, prepares the directories, loads the cache and starts the settings worker, in
 * that order. Afterwards m_operationMutex guards the cache and the notification store, and an
 * operation that changes policies calls CompletePendingChange first, under that mutex. Results go
 * to the audit log, while notifications queue in the store until they are sent. Files of an
 * incoming package are read whole into memory and then written out, each failure being raised as a
 * ConfException.
 */
#include <QxConf/PolicyOperation.h>

#include <QxConf/AuditLog.h>
#include <QxConf/ConfException.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/PlainName.h>
#include <QxConf/Report.h>
#include <QxConf/Selection.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/SelectionImpl.h>
#include <QxConf/SettingsWorker_i.h>
#include <QxConf/Trace.h>

#include <QxCtrl/ControlException.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/DirLister_t.h>
#include <QxMub/FileOutputStream_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/Log_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/MutexLock_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/TextEscape.h>

#include <algorithm>
#include <vector>

namespace QxConf {

using QxMubStr::String_t;

namespace {

// How much of an incoming file is read at a time: memory grows only with the
// bytes that really arrive, whatever length the array claims.
constexpr std::size_t kReadChunk = 64 * 1024;

// A list of copies of the cached headers the selection picks: the list is
// written out after the mutex is released, while later operations change the
// cached headers.
QxMubRef::RefPtr_t<PolicyContainerImpl> CopySelected(const PolicyContainerImpl& cache,
                                                     const SelectionImpl& selection) {
    // Walks the cache, so the caller must hold the operation mutex.
    QxMubRef::RefPtr_t<PolicyContainerImpl> copies(new PolicyContainerImpl());
    SelectionContainer::CopySelected(cache, selection, *copies);
    return copies;
}

}  // namespace

// Guarded by s_creationMutex, which is separate from the mutex that serializes the operations.
PolicyOperation* PolicyOperation::s_instance = nullptr;
QxMubThread::Mutex_t PolicyOperation::s_creationMutex;
// Read when the instance is created; a later change does not reach an existing instance.
PolicyOperation::Services PolicyOperation::s_services;

PolicyContainer CreatePolicyContainer(PolicyContainerImpl* impl) { return PolicyContainer(impl); }

// --- Creation --------------------------------------------------------------------

void PolicyOperation::RaiseUnpackError(const QxMubMsg::Message_t& cause) {
    // Wraps the cause as a detail of message 605 and always throws. Callers rely on that and put
    // no return after the call.
    QxMubMsg::Message_t message = ErrorMsg(605);
    message.AddDetails(cause);
    TraceMessage(GetPolicyTrace(), 20, message, 37);
    throw ConfException(message);
}

void PolicyOperation::RaiseUnpackError(const String_t& cause) { RaiseUnpackError(QxMubMsg::CreateError_t(cause)); }

PolicyOperation* PolicyOperation::GetInstance() {
    // Held during the whole construction, so threads arriving together wait and get the same
    // object. If the constructor throws, s_instance stays null and the next call tries again.
    QxMubThread::MutexLock_t lock(s_creationMutex);
    if (s_instance == nullptr) {
        Trace(GetPolicyTrace(), 25, [] { return String_t("Create new policy operation object."); });
        // Never destroyed: RPC threads and the cluster monitor may use it
        // until the process ends.
        s_instance = new PolicyOperation(s_services);
    }
    return s_instance;
}

// A service passed in replaces the process-wide one, and a null pointer selects the default.
PolicyOperation::PolicyOperation(const Services& services)
    : m_installHeaderStream(std::make_unique<QxMubIo::CharArrayInputStream_t>(QxMubArray::CharArray_t())),
      m_notifyStore(services.control ? *services.control : QxCtrl::Control::GetClient(),
                    services.settingsWorker ? *services.settingsWorker : SettingsWorker_i::GetProcessWorker()),
      m_settingsWorker(services.settingsWorker ? services.settingsWorker : &SettingsWorker_i::GetProcessWorker()) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9,
                                 "Creating policy operation object for policy configuration tasks.", __FILE__,
                                 __LINE__);
    // Recovery comes before the cleanup, which would otherwise delete staged files that the
    // interrupted change still has to move. The cache is loaded last, so that it shows the
    // policies as recovery left them.
    RecoverInterruptedChange();
    CleanTemporaryDirectories();
    EnsureDirectories();
    LoadCache();
    // The audit log is fetched before the worker starts: a worker once
    // started cannot start again, so a failure after it would leave every
    // later construction failing.
    Trace(GetPolicyTrace(), 25, [] { return String_t("Creating audit log"); });
    AuditLog* auditLog = services.auditLog ? services.auditLog : AuditLog::GetInstance();
    StartSettingsWorker();
    m_auditLog = auditLog;
    // What recovery completed is told once the worker can take the jobs.
    if (m_recovered) SendAllIgnoringControlFailure();
}

PolicyOperation::~PolicyOperation() = default;

void PolicyOperation::RecoverInterruptedChange() {
    // Asks DirectoryImpl for the directory, because m_policyDirectory is not set until
    // EnsureDirectories runs. The notifications queued here wait in the store until the
    // constructor sends them.
    m_recovered = ReportRecovery(PolicyCommit::Recover(DirectoryImpl::GetPolicyDirectory()));
}

namespace {

const char* Completed(std::int32_t event) {
    switch (event) {
        case IntentRecord::kRemove: return "removal";
        case IntentRecord::kEnable: return "enabling";
        case IntentRecord::kDisable: return "disabling";
        default: return "installation or change";
    }
}

}  // namespace

// Traces and logs each completed change and queues the notification that fits its event, but sends
// nothing. The result tells whether anything was completed: two completed changes and one problem
// give true, a problem alone gives false.
bool PolicyOperation::ReportRecovery(const PolicyCommit::Recovery& recovery) {
    for (const IntentRecord::Change& change : recovery.completed) {
        const QxMubMsg::Message_t line =
            QxMubMsg::CreateInfo_t(String_t("The interrupted %1 of policy '%2' (id '%3', type '%4') was completed."))
            << Completed(change.event) << change.name << change.id << change.type;
        TraceMessage(GetPolicyTrace(), 2, line);
        QxMubLog::Log(line, kLogOption);
        switch (change.event) {
            case IntentRecord::kRemove: m_notifyStore.AddRemoveNotification(change.type, change.id); break;
            case IntentRecord::kEnable: m_notifyStore.AddEnableNotification(change.type, change.id); break;
            case IntentRecord::kDisable: m_notifyStore.AddDisableNotification(change.type, change.id); break;
            // Events other than remove, enable and disable are announced as a check, which covers
            // installations and header changes.
            default: m_notifyStore.AddCheckNotification(change.type, change.id); break;
        }
    }
    if (!recovery.problems.IsEmpty()) {
        QxMubMsg::Message_t error =
            QxMubMsg::CreateError_t(String_t("An interrupted change of the installed policies cannot be completed."));
        error.AddDetails(recovery.problems);
        TraceMessage(GetPolicyTrace(), 2, error, 37);
        QxMubLog::Log(error, kLogOption);
    }
    return !recovery.completed.empty();
}

// Call with the operation mutex held and before taking header pointers from the cache, since a
// completed recovery replaces the whole container.
void PolicyOperation::CompletePendingChange() {
    if (!PolicyCommit::HasPending()) return;
    ReportRecovery(PolicyCommit::Recover(m_policyDirectory));
    // Still pending: the staged files must survive for the next attempt, so the cleanup is skipped
    // and the cache stays as it is. The next operation that calls this method tries again.
    if (PolicyCommit::HasPending()) return;
    // What the failed operation staged and its commit did not move: no
    // operation is in progress while the mutex is held.
    CleanTemporaryDirectories();
    // The cleanup has just removed these directories' contents, and the operation that follows
    // needs both to stage its files.
    DirectoryImpl::EnsureDirectory(DirectoryImpl::GetIncomingDirectory());
    DirectoryImpl::EnsureDirectory(DirectoryImpl::GetTempDirectory());
    LoadCache();
}

void PolicyOperation::CleanTemporaryDirectories() {
    const QxMubIo::File_t incoming = DirectoryImpl::GetIncomingDirectory();
    // The directories of the policies of a package that did not end.
    try {
        if (incoming.IsDirectory()) {
            const QxMubIo::DirLister_t lister(incoming);
            // Subdirectories are handled one by one before the incoming directory itself.
            for (const QxMubIo::File_t& entry : lister.GetFiles())
                if (entry.IsDirectory()) DirectoryImpl::RemoveTempDirectory(entry);
        }
    } catch (const QxMubMsg::Exception_t&) {
        // Unreadable: emptying it below fails the same way and is traced.
    }
    DirectoryImpl::RemoveTempDirectory(incoming);
    DirectoryImpl::RemoveTempDirectory(DirectoryImpl::GetTempDirectory());
}

// Tries all four directories before raising, so that one exception names every one that failed. If
// the first and the last cannot be made, the list holds messages 99 and 101.
void PolicyOperation::EnsureDirectories() {
    QxMubMsg::MessageList_t failed;
    auto ensure = [&failed](const QxMubIo::File_t& directory, unsigned number) {
        if (!DirectoryImpl::EnsureDirectory(directory))
            failed.Add(Traced(GetPolicyTrace(), ErrorMsg(number) << directory.GetAbsolutePath(), 12));
    };
    ensure(DirectoryImpl::GetIncomingDirectory(), 99);
    ensure(DirectoryImpl::GetTempDirectory(), 624);
    m_policyDirectory = DirectoryImpl::GetPolicyDirectory();
    ensure(m_policyDirectory, 100);
    m_confDirectory = DirectoryImpl::GetConfDirectory();
    ensure(m_confDirectory, 101);
    // Comes last, after both member paths are set and all failures are collected.
    RaiseCollected<QxMubIo::IOException_t>(failed);
}

// Starts from a new, empty container, so no header of an earlier load survives when the next load
// fails.
void PolicyOperation::ReplaceCache() { m_cache.Reset(new PolicyContainerImpl()); }

void PolicyOperation::LoadCache() {
    Trace(GetPolicyTrace(), 25, [] { return String_t("Loading all installed policy headers into the cache."); });
    ReplaceCache();
    try {
        // A PolicyFileException becomes a logged warning, and the container stays in use with what
        // it holds by then. A damaged policy file therefore does not stop the construction. Other
        // exceptions pass to the caller.
        m_cache->CheckPolicy();
    } catch (const PolicyFileException& e) {
        QxMubMsg::Message_t warning = WarnMsg(102);
        warning.AddDetails(e.GetMessageList());
        TraceMessage(GetPolicyTrace(), 2, warning, 37);
        QxMubLog::Log(warning, kLogOption);
    }
    Trace(GetPolicyTrace(), 17,
          [&] { return "Number of cached policies: '" + QxMubStr::NumToStr(m_cache->GetCount()) + "'."; });
}

void PolicyOperation::StartSettingsWorker() {
    Trace(GetPolicyTrace(), 17, [] {
        return String_t("Starting the handler of the settings policy type 'configsettings'.");
    });
    m_settingsWorker->Start();
}

// --- Helpers of every operation ----------------------------------------------------

void PolicyOperation::Audit(const String_t& originator, int operation, bool success) {
    // Without an audit log the record is skipped; the constructor sets m_auditLog only after the
    // worker has started.
    if (m_auditLog != nullptr) m_auditLog->Log(originator, operation, success);
}

void PolicyOperation::Audit(const String_t& originator, const String_t& policyName, const String_t& policyId,
                            int operation, bool success) {
    if (m_auditLog != nullptr) m_auditLog->Log(originator, policyName, policyId, operation, success);
}

void PolicyOperation::SendAllIgnoringControlFailure() {
    try {
        // A ControlException is only traced, because the policy change before it already stands
        // and must not look failed to the caller. Exceptions of other types still pass.
        m_notifyStore.SendAll();
    } catch (const QxCtrl::ControlException& e) {
        Trace(GetPolicyTrace(), 18, [&] {
            return "Ignoring notification trigger exception from control service: '" +
                   e.GetMessageList().Format(QxMubMsg::FMT_PREFIX | QxMubMsg::FMT_DETAILS) + "'";
        });
    }
}

// --- Operations ----------------------------------------------------------------------

void PolicyOperation::ReinitCache(const String_t& originator) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Reinit cache", __FILE__, __LINE__);
    QxMubThread::MutexLock_t lock(m_operationMutex);
    // Runs outside the try block, so a failure here is neither audited nor turned into warning
    // 128.
    CompletePendingChange();
    try {
        // Reloads even when the call above has just done so, because that happens only if a change
        // was pending.
        ReplaceCache();
        Trace(GetPolicyTrace(), 25, [] { return String_t("Loading all installed policies into cache object."); });
        m_cache->CheckPolicy();
        Trace(GetPolicyTrace(), 17,
              [&] { return "Number of cached policies: '" + QxMubStr::NumToStr(m_cache->GetCount()) + "'."; });
        Audit(originator, AuditLog::kReinitCache, true);
    } catch (const PolicyFileException& e) {
        // The caller gets no exception: the failure shows in this warning and in the audit record,
        // and the new container stays in use.
        QxMubMsg::Message_t warning = WarnMsg(128);
        warning.AddDetails(e.GetMessageList());
        TraceMessage(GetPolicyTrace(), 2, warning, 37);
        QxMubLog::Log(warning, kLogOption);
        Audit(originator, AuditLog::kReinitCache, false);
    }
}

// Answers from the cache alone, without looking at the disk.
bool PolicyOperation::IsPolicyInstalled() {
    QxMubThread::MutexLock_t lock(m_operationMutex);
    return m_cache->GetCount() > 0;
}

bool PolicyOperation::IsPolicyTypeNameInstalled(const String_t& typeName) {
    QxMubThread::MutexLock_t lock(m_operationMutex);
    return m_cache->HoldsType(typeName);
}

// Returns copies, so the caller can use the list without the mutex. An empty cache raises
// NoPoliciesInstalledError. A selection that matches nothing raises PolicyNotFoundError, except a
// selection by id, which yields an empty list.
PolicyContainer PolicyOperation::GetPolicyContainer(const String_t& originator, const Selection& selection) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "PolicyOperation: GetPolicyContainer", __FILE__,
                                 __LINE__);
    bool cacheEmpty = false;
    bool noneSelected = false;
    QxMubRef::RefPtr_t<PolicyContainerImpl> copies;
    {
        // Held only while the selected headers are copied into the list:
        // other operations wait for the copies, not for the audit record or
        // the answer around them.
        QxMubThread::MutexLock_t lock(m_operationMutex);
        // Both outcomes are noted as flags and acted on after the block, so that tracing, auditing
        // and throwing happen without the mutex.
        cacheEmpty = m_cache->GetCount() == 0;
        if (!cacheEmpty) {
            copies = CopySelected(*m_cache, selection.GetImpl());
            // A selection by id names one policy, cached or not.
            noneSelected = copies->GetCount() == 0 && selection.GetImpl().GetKind() != SelectPolicyId;
        }
    }
    if (cacheEmpty) {
        QxMubMsg::Message_t warning = Traced(GetPolicyTrace(), WarnMsg(109), 1);
        // Finding nothing still counts as a successful list request in the audit log, here and
        // below.
        Audit(originator, AuditLog::kList, true);
        throw NoPoliciesInstalledError(warning);
    }
    if (noneSelected) {
        QxMubMsg::Message_t warning = Traced(GetPolicyTrace(), WarnMsg(117), 2);
        Audit(originator, AuditLog::kList, true);
        throw PolicyNotFoundError(warning);
    }
    Audit(originator, AuditLog::kList, true);
    return CreatePolicyContainer(copies.Get());
}

void PolicyOperation::SendNotify(const String_t& originator) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Sending Notify", __FILE__, __LINE__);
    SendAudited(originator, &NotifyStore::SendAll);
}

void PolicyOperation::SendStatusNotify(const String_t& originator) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Sending status notify", __FILE__, __LINE__);
    SendAudited(originator, &NotifyStore::SendStatus);
}

// Takes the operation mutex itself and calls the chosen send method of the store. Unlike
// SendAllIgnoringControlFailure, it records a failure in the audit log and passes it on to the
// caller.
void PolicyOperation::SendAudited(const String_t& originator, void (NotifyStore::*send)()) {
    QxMubThread::MutexLock_t lock(m_operationMutex);
    try {
        (m_notifyStore.*send)();
        Audit(originator, AuditLog::kNotify, true);
    } catch (const QxMubMsg::Exception_t&) {
        Audit(originator, AuditLog::kNotify, false);
        throw;
    }
}

void PolicyOperation::WriteIncomingFile(const QxMubIo::File_t& directory, const String_t& name,
                                        QxMubIo::InputStream_t& stream, int length, bool keep) {
    // All bytes are in memory before the file is touched, so a short array
    // never leaves a truncated or padded file behind.
    const QxMubArray::CharArray_t bytes = ReadIncomingFile(name, stream, length);
    WriteIncomingFile(directory, name, bytes);
    // Reached only once the file is written, so the kept bytes match a file that was stored.
    if (keep) m_installHeaderBytes = bytes;
}

// Returns exactly the announced number of bytes or throws. A length of zero reads nothing from the
// stream and gives an empty array.
QxMubArray::CharArray_t PolicyOperation::ReadIncomingFile(const String_t& name, QxMubIo::InputStream_t& stream,
                                                          int length) {
    // Checked before any byte is read, because the name later becomes part of a path.
    if (!PlainName::IsPlain(name))
        RaiseUnpackError("The file name '" + QxMubStr::EscapeControl(name) +
                         "' of the policy array is not a plain name.");
    // Must come before the cast below, which would turn -1 into the largest possible size.
    if (length < 0)
        RaiseUnpackError("The length " + QxMubStr::NumToStr(length) + " of file '" + name + "' is negative.");
    QxMubArray::CharArray_t bytes;
    const std::size_t wanted = static_cast<std::size_t>(length);
    try {
        while (bytes.Size() < wanted) {
            std::size_t done = bytes.Size();
            // A length of 150000 is read in steps of 65536, 65536 and 18928 bytes if each read is
            // filled.
            std::size_t step = std::min(kReadChunk, wanted - done);
            bytes.Resize(done + step);
            long got = stream.Read(bytes.Data() + done, step);
            // The stream ended or failed early. The message counts the bytes that arrived before
            // this read.
            if (got <= 0) {
                RaiseUnpackError("The policy array ends after " + QxMubStr::NumToStr(done) + " of the " +
                                 QxMubStr::NumToStr(length) + " bytes of file '" + name + "'.");
            }
            // A read may bring less than asked, so the array is cut back to what arrived. If the
            // first step brings 100 bytes, the size becomes 100 and the next read continues there;
            // otherwise the unfilled rest would count as data.
            bytes.Resize(done + static_cast<std::size_t>(got));
        }
    } catch (const ConfException&) {
        // Already carries message 605 from the checks above; passing it on unchanged keeps it from
        // being wrapped a second time.
        throw;
    } catch (const QxMubMsg::RuntimeException_t& e) {
        RaiseUnpackError(QxMubMsg::Message_t(e.GetMessageList()));
    }
    return bytes;
}

void PolicyOperation::WriteIncomingFile(const QxMubIo::File_t& directory, const String_t& name,
                                        const QxMubArray::CharArray_t& bytes) {
    // Repeated here because this overload can also be called with bytes that did not come through
    // ReadIncomingFile.
    if (!PlainName::IsPlain(name))
        RaiseUnpackError("The file name '" + QxMubStr::EscapeControl(name) +
                         "' of the policy array is not a plain name.");
    QxMubIo::File_t file(directory, name);
    Trace(GetPolicyTrace(), 25, [&] { return "Creating file: '" + file.GetAbsolutePath() + "'"; });
    try {
        // An existing file is deleted first, and if that is refused the error is raised before
        // anything is opened.
        if (file.Exists() && !file.Delete())
            RaiseUnpackError("The file '" + file.GetAbsolutePath() + "' cannot be replaced.");
        QxMubIo::FileOutputStream_t out(file.GetAbsolutePath());
        out.Write(bytes.Data(), bytes.Size());
        // Closed inside the try block, so an error that appears only on closing is handled like a
        // failed write.
        out.Close();
    } catch (const ConfException&) {
        throw;
    } catch (const QxMubMsg::RuntimeException_t& e) {
        // The stream is already destroyed when the handler runs. The partly written file is
        // removed so that it cannot be taken for a complete one.
        file.Delete();
        RaiseUnpackError(QxMubMsg::Message_t(e.GetMessageList()));
    }
}

}  // namespace QxConf
