#pragma once
// The audit trail of the node's configuration: one record for each policy a
// local operation changed, one for each request as a whole, and one for each
// request refused for lack of rights. Records go to "conf.server.audit.log"
// of application "qxconfd".
//
// Internal to the library (the settings component and the tests include it
// too); hosts do not see it.
//
// Two keys of namespace "conf.server" decide what is written, read at
// creation and again whenever they change: "AUDIT_LOGGING" switches
// auditing on and off, "AUDIT_LOG_MODE" "failure" (any case) records
// failures only, anything else everything. What the cluster monitor does
// (originator "conf.cluster") is never recorded; refusals are recorded
// whenever auditing is on, whoever the caller.
//
// Originators, policy names and ids come from outside: their control
// characters are escaped in the records, so that no caller can forge a line.

#include <QxMub/ChangedConfiguration_t.h>
#include <QxMub/ConfigChangeHandler_i.h>
#include <QxMub/ConfigNamespace_t.h>
#include <QxMub/Log_t.h>
#include <QxMub/String_t.h>

#include <atomic>
#include <memory>

namespace QxConf {

class AuditLog {
public:
    // Audit operation codes; the per-policy overload takes the first four
    // and owner, category, attribute only.
    enum Operation : int {
        kInstall = 0,
        kRemove = 1,
        kEnable = 2,
        kDisable = 3,
        kNotify = 4,
        kList = 5,
        kOwner = 6,
        kCategory = 7,
        kAttribute = 8,
        kReinitCache = 9,
        kSettingsSet = 10,
        kSettingsGet = 11,
        kSettingsClear = 12,
    };

    // Mode values of "AUDIT_LOG_MODE".
    enum Mode : int { kModeAll = 0, kModeFailure = 1 };

    // Follows the two keys of "conf.server". It registers itself when built
    // and unregisters when destroyed; the fields are atomics because Update
    // runs on the configuration notification thread while the operations
    // read them from theirs.
    class ChangeHandler : public QxMubConfig::ConfigChangeHandler_i {
    public:
        // Reads both keys (the configuration's exceptions pass), then
        // registers.
        explicit ChangeHandler(const QxMubConfig::ConfigNamespace_t& nameSpace);
        ~ChangeHandler() override;
        ChangeHandler(const ChangeHandler&) = delete;
        ChangeHandler& operator=(const ChangeHandler&) = delete;

        // Only the keys that changed change their field.
        void Update(const QxMubConfig::ChangedConfiguration_t& changed) override;

        bool IsEnabled() const { return m_enabled.load(); }
        int GetMode() const { return m_mode.load(); }

    private:
        std::atomic<bool> m_enabled{false};
        std::atomic<int> m_mode{kModeAll};
        QxMubConfig::ConfigNamespace_t m_namespace;
    };

    // The single audit log, created on first use and never destroyed.
    static AuditLog* GetInstance();

    // An audit log writing to the given log object (tests, tools). It
    // follows "conf.server" like the single one.
    explicit AuditLog(std::unique_ptr<QxMubLog::Log_t> log);
    ~AuditLog();
    AuditLog(const AuditLog&) = delete;
    AuditLog& operator=(const AuditLog&) = delete;

    // A failed write of the log object (QxMubIo::IOException_t) reaches the
    // caller; a log object that is not defined drops the record with an
    // error trace.

    // The per-policy record, when the recording rule allows it.
    void Log(const QxMubStr::String_t& originator, const QxMubStr::String_t& policyName,
             const QxMubStr::String_t& policyId, int operation, bool success);
    // The per-request record, when the recording rule allows it.
    void Log(const QxMubStr::String_t& originator, int operation, bool success);
    // The refusal record, whenever auditing is on.
    void LogAuthorizationError(const QxMubStr::String_t& originator, const QxMubStr::String_t& operationName);

    ChangeHandler& GetHandler() { return m_handler; }

private:
    AuditLog();

    bool MayRecord(const QxMubStr::String_t& originator, bool success) const;
    void Write(const QxMubMsg::Message_t& record);

    ChangeHandler m_handler;
    std::unique_ptr<QxMubLog::Log_t> m_log;
};

}  // namespace QxConf
