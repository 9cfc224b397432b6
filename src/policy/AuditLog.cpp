/*
 * Decides for each audited operation whether a record is due and writes it to the audit log. A
 * call to Log passes the filter in MayRecord, finds a pair of message numbers by operation, picks
 * one by outcome, appends the arguments and ends in Write. The filter reads two settings of
 * "conf.server"; the change handler loads them once and then follows them through change
 * callbacks, so a new value takes effect while the process runs. One mutex covers both the
 * creation of the instance and the writes.
 */
#include <QxConf/AuditLog.h>

#include "ConfNamespaces.h"

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/Dir_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/MutexLock_t.h>
#include <QxMub/Mutex_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/TextEscape.h>

#include <atomic>

namespace QxConf {

using QxMubStr::String_t;

namespace {

// Built when the library is loaded.
const String_t kLoggingKey("AUDIT_LOGGING");
const String_t kModeKey("AUDIT_LOG_MODE");
const String_t kLogName("conf.server.audit.log");
const String_t kAppName("qxconfd");
// This text and the next must stay lower case, because only the configured value is lowered before
// the comparison: "FAILURE" becomes "failure" and matches.
const String_t kFailureText("failure");
const String_t kAllText("all");

constexpr unsigned kLogOptions = 20;

// Guards creation of the instance and every write to a log object, so that
// records never interleave.
QxMubThread::Mutex_t g_auditMutex;
std::atomic<AuditLog*> g_instance{nullptr};

// The two catalog numbers for one operation. In each row the failure number is the success number
// plus one, but both are spelled out and the code calculates neither.
struct RecordNumbers {
    int operation;
    unsigned success;
    unsigned failure;
};

// Records about one policy, filled with its name, its id and the originator. An operation without
// a row here, such as kNotify or kList, leaves no per-policy record.
constexpr RecordNumbers kPolicyRecords[] = {
    {AuditLog::kInstall, 626, 627},  {AuditLog::kRemove, 628, 629},   {AuditLog::kEnable, 630, 631},
    {AuditLog::kDisable, 632, 633},  {AuditLog::kOwner, 634, 635},    {AuditLog::kCategory, 636, 637},
    {AuditLog::kAttribute, 638, 639},
};

// Records about a request as a whole, filled with the originator alone. A successful install is
// therefore 640 here but 626 in the table above. Rows may stand in any order, since the search
// compares the operation.
constexpr RecordNumbers kRequestRecords[] = {
    {AuditLog::kInstall, 640, 641},      {AuditLog::kRemove, 646, 647},       {AuditLog::kEnable, 648, 649},
    {AuditLog::kDisable, 650, 651},      {AuditLog::kNotify, 642, 643},       {AuditLog::kList, 644, 645},
    {AuditLog::kOwner, 652, 653},        {AuditLog::kCategory, 654, 655},     {AuditLog::kAttribute, 656, 657},
    {AuditLog::kReinitCache, 658, 659},  {AuditLog::kSettingsSet, 662, 663},  {AuditLog::kSettingsGet, 660, 661},
    {AuditLog::kSettingsClear, 664, 665},
};

// The result points into a static table and stays valid; it is null for an operation without a
// row, so callers test it first. N comes from the array, so a new row needs no count to be
// changed.
template <std::size_t N>
const RecordNumbers* Find(const RecordNumbers (&table)[N], int operation) {
    for (const RecordNumbers& entry : table)
        if (entry.operation == operation) return &entry;
    return nullptr;
}

// The outcome selects both number and severity: kRemove from the policy table gives information
// 628 or warning 629. The arguments are still to be appended by the caller.
QxMubMsg::Message_t Record(const RecordNumbers& numbers, bool success) {
    if (success) return InfoMsg(numbers.success);
    return WarnMsg(numbers.failure);
}

// Texts from outside stay one line each in traces. The records are escaped
// once, by the log as it writes its lines.
String_t Safe(const String_t& text) { return QxMubStr::EscapeControl(text); }

String_t Flag(bool value) { return value ? "1" : "0"; }

bool IsFailureMode(const String_t& value) { return value.ToLower() == kFailureText; }

}  // namespace

// --- Change handler --------------------------------------------------------------

AuditLog::ChangeHandler::ChangeHandler(const QxMubConfig::ConfigNamespace_t& nameSpace) : m_namespace(nameSpace) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Config change handler constructor for auditing.",
                                 __FILE__, __LINE__);
    QxMubConfig::Configuration_t config = m_namespace.Open();

    m_enabled = config.GetBool(kLoggingKey);
    Trace(GetPolicyTrace(), 25, [&] { return kLoggingKey + (m_enabled ? " == TRUE" : " == FALSE"); });

    String_t mode = config.GetValue(kModeKey);
    if (IsFailureMode(mode)) {
        m_mode = kModeFailure;
        Trace(GetPolicyTrace(), 25, [&] { return kModeKey + " == '" + kFailureText + "'"; });
    } else if (mode.ToLower() == kAllText) {
        m_mode = kModeAll;
        Trace(GetPolicyTrace(), 25, [&] { return kModeKey + " == '" + kAllText + "'"; });
    } else {
        // An empty or misspelt mode falls back to the fuller log, so a typing error does not
        // suppress the records of successful operations.
        m_mode = kModeAll;
        Trace(GetPolicyTrace(), 26, [&] {
            return "Unknown value '" + Safe(mode) + "' for '" + kModeKey + "'. Using '" + kAllText + "'.";
        });
    }

    Trace(GetPolicyTrace(), 25, [] { return "Registering config change handler for auditing."; });
    // Registration comes last, when both fields hold their configured values, so a callback cannot
    // be overwritten by the initial read or meet fields not yet set.
    m_namespace.Register(*this);
}

AuditLog::ChangeHandler::~ChangeHandler() {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Config change handler destructor for auditing.",
                                 __FILE__, __LINE__);
    // The namespace was handed a reference to this object; without this step a later change could
    // call Update on a destroyed handler.
    m_namespace.Unregister(*this);
}

// Each key is tested on its own, so a change of one leaves the other's field as it was. An unknown
// mode ends as kModeAll, as it does in the constructor.
void AuditLog::ChangeHandler::Update(const QxMubConfig::ChangedConfiguration_t& changed) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Config change handler update for auditing.", __FILE__,
                                 __LINE__);
    if (changed.HasChanged(kLoggingKey)) {
        Trace(GetPolicyTrace(), 25, [] { return "Value for '" + kLoggingKey + "' has changed."; });
        bool enabled = changed.GetBool(kLoggingKey);
        m_enabled = enabled;
        Trace(GetPolicyTrace(), 25,
              [&] { return "Set '" + kLoggingKey + (enabled ? "' to enabled." : "' to disabled."); });
    }
    if (changed.HasChanged(kModeKey)) {
        Trace(GetPolicyTrace(), 25, [] { return "Value for '" + kModeKey + "' has changed."; });
        bool failure = IsFailureMode(changed.GetValue(kModeKey));
        m_mode = failure ? kModeFailure : kModeAll;
        Trace(GetPolicyTrace(), 25,
              [&] { return "Set '" + kModeKey + (failure ? "' to 'FAILURE'." : "' to 'ALL'."); });
    }
}

// --- Audit log -------------------------------------------------------------------

AuditLog* AuditLog::GetInstance() {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Audit log create instance.", __FILE__, __LINE__);
    // Test and store happen under one lock, so two threads asking first get the same object. Write
    // takes this mutex too, and it is held here while the constructor runs: a constructor step
    // that wrote a record would try to lock it a second time in the same thread.
    QxMubThread::MutexLock_t lock(g_auditMutex);
    if (AuditLog* existing = g_instance.load()) return existing;
    Trace(GetPolicyTrace(), 25, [] { return "Create new audit log object."; });
    // Lives until the process ends: the operations and handlers keep it.
    g_instance.store(new AuditLog());
    return g_instance.load();
}

AuditLog::AuditLog()
    : m_handler(ConfNamespaces::ConfServer()),
      m_log(std::make_unique<QxMubLog::Log_t>(QxMubRuntime::Dir_t::Path(QxMubRuntime::Dir_t::Log), kLogName,
                                              kAppName, kLogOptions)) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Audit log constructor.", __FILE__, __LINE__);
}

// Takes ownership of the given log, which may be null because Write tests for that. The settings
// still come from "conf.server", so the given log receives nothing while auditing is disabled
// there.
AuditLog::AuditLog(std::unique_ptr<QxMubLog::Log_t> log) : m_handler(ConfNamespaces::ConfServer()), m_log(std::move(log)) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Audit log constructor.", __FILE__, __LINE__);
}

AuditLog::~AuditLog() {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Audit log destructor.", __FILE__, __LINE__);
}

// The filter shared by both forms of Log. With kModeFailure a successful operation is dropped and
// a failed one goes on; with kModeAll both go on. An originator equal to the name "conf.cluster"
// is then dropped whatever the outcome.
bool AuditLog::MayRecord(const String_t& originator, bool success) const {
    if (!m_handler.IsEnabled()) return false;
    if (m_handler.GetMode() != kModeAll && success) return false;
    return originator != ConfNamespaces::ConfCluster().GetName();
}

void AuditLog::Log(const String_t& originator, const String_t& policyName, const String_t& policyId, int operation,
                   bool success) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "AuditLog::Log()", __FILE__, __LINE__);
    Trace(GetPolicyTrace(), 25, [&] {
        return "Using originator id: '" + originator + "', policy name: '" + policyName + "', policy id: '" +
               policyId + "', opMode: '" + QxMubStr::NumToStr(operation) + "', success: '" + Flag(success) + "'";
    });
    // The filter comes after the trace, so a call that leaves no record can still be followed in
    // the trace.
    if (!MayRecord(originator, success)) return;
    const RecordNumbers* numbers = Find(kPolicyRecords, operation);
    if (!numbers) {
        Trace(GetPolicyTrace(), 28, [&] { return "No per-policy audit record for opMode '" + QxMubStr::NumToStr(operation) + "'."; });
        return;
    }
    // The arguments fill the text's placeholders in this order. All three are strings, so the
    // compiler would not notice two of them being swapped.
    Write(Record(*numbers, success) << policyName << policyId << originator);
}

// Takes the same path with the request table: a failed kNotify from "node7" becomes warning 643
// with "node7" as its only argument.
void AuditLog::Log(const String_t& originator, int operation, bool success) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "AuditLog::Log()", __FILE__, __LINE__);
    Trace(GetPolicyTrace(), 25, [&] {
        return "Using originator id: '" + originator + "', opMode: '" + QxMubStr::NumToStr(operation) +
               "', success: '" + Flag(success) + "'";
    });
    if (!MayRecord(originator, success)) return;
    const RecordNumbers* numbers = Find(kRequestRecords, operation);
    if (!numbers) {
        Trace(GetPolicyTrace(), 28, [&] { return "No audit record for opMode '" + QxMubStr::NumToStr(operation) + "'."; });
        return;
    }
    Write(Record(*numbers, success) << originator);
}

void AuditLog::LogAuthorizationError(const String_t& originator, const String_t& operationName) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "AuditLog::LogAuthorizationError()", __FILE__, __LINE__);
    Trace(GetPolicyTrace(), 25, [&] {
        return "Using originator id: '" + originator + "' and method name: '" + operationName + "'";
    });
    // Only the switch is asked here, not MayRecord. A refusal is a failure and so belongs in the
    // log in either mode, and one that concerns the name "conf.cluster" is recorded as well.
    if (!m_handler.IsEnabled()) return;
    QxMubMsg::CreateWarn_t record(
        String_t("Failure Audit: AUTH: Calling system '%1' is not authorized to call operation: '%2'."));
    record << originator << operationName;
    Write(record);
}

void AuditLog::Write(const QxMubMsg::Message_t& record) {
    // Callers must not already hold this mutex. It spans the test and the write; a record that
    // finds no usable log is dropped with a trace, and the caller is not told.
    QxMubThread::MutexLock_t lock(g_auditMutex);
    if (!m_log || !m_log->IsDefined()) {
        Trace(GetPolicyTrace(), 28, [&] {
            return "Cannot write msg: '" + record.Format(kTraceFormat) + "' to audit log file. Log object is empty.";
        });
        return;
    }
    m_log->Write(QxMubMsg::MessageList_t(record), 0);
}

}  // namespace QxConf
