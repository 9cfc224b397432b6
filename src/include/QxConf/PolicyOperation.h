#pragma once
// The one object of the process through which every local policy operation
// runs: install, removal, status, category, owner and attribute changes,
// listing, cache rebuild and the sending of queued notifications. It owns
// the node's policy cache, the notification store, the policy directory and
// the operation mutex, and holds the process's audit log.
//
// Created by the first GetInstance whose construction succeeds, never
// destroyed. Construction first completes a change of installed policy
// files that a killed process left half done (PolicyCommit::Recover: one
// line per policy in the application log, and the policy's trigger once
// the object is ready), then empties the temporary directories, makes the
// incoming, temporary, policy and conf directories (all failures together
// as one QxMubIo::IOException_t, no object), loads every installed header
// into the cache (unreadable header files: warning 102 in the application
// log, the others cached), starts the settings worker and fetches the audit
// log.
//
// The operation mutex serialises every operation with its notifications
// and audit records, whatever thread calls. It is recursive: the install
// calls the removal with it held. An operation holds it from start to end:
//     QxMubThread::MutexLock_t lock(m_operationMutex);
// While it is held an operation may take the audit log's and the settings
// worker's mutexes (inside their calls), never the reverse.
//
// Internal to the library (the configuration server, the settings request
// handler and the cluster monitor use it); hosts do not see it.

#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/NotifyStore.h>
#include <QxConf/PolicyCommit.h>
#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/PolicyForwarder.h>
#include <QxConf/PolicyXmlHandler.h>

#include <QxCtrl/Control.h>

#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/CharArray_t.h>
#include <QxMub/File_t.h>
#include <QxMub/InputStream_t.h>
#include <QxMub/Message_t.h>
#include <QxMub/Mutex_t.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <memory>

namespace QxConf {

class AuditLog;
class Selection;
class SettingsWorker_i;

// A handle on the cache implementation, holding a reference of its own: the
// caller keeps or releases its reference independently.
PolicyContainer CreatePolicyContainer(PolicyContainerImpl* impl);

class PolicyOperation {
public:
    // What the object talks to besides its files. A null entry stands for
    // the process's own: the control service (QxCtrl::Control::GetClient),
    // the settings worker and the audit log. The process's object is built
    // over the process's own; tests build theirs over fakes
    // (tests/support/PolicyOperationTestAccess.h).
    struct Services {
        QxCtrl::Control::Client_i* control = nullptr;
        SettingsWorker_i* settingsWorker = nullptr;
        AuditLog* auditLog = nullptr;
    };

    // The process's object, created by the first call (under the creation
    // mutex, so concurrent first calls build one). The constructor's
    // exceptions pass to the caller; the next call tries again.
    static PolicyOperation* GetInstance();

    PolicyOperation(const PolicyOperation&) = delete;
    PolicyOperation& operator=(const PolicyOperation&) = delete;

    // --- Operations of this file --------------------------------------------------
    // The selected policies, in cache order, as copies of the cached headers:
    // a list written out after the call cannot race a later change of the
    // cache. Empty cache: NoPoliciesInstalledError (109); nothing selected:
    // PolicyNotFoundError (117); both audited as list successes. Ids that
    // the selection names but the cache lacks add nothing. The operation
    // mutex is held only while the selected headers are copied; the list is
    // built and audited after it is released.
    PolicyContainer GetPolicyContainer(const QxMubStr::String_t& originator, const Selection& selection);
    // Rebuilds the cache from the installed header files. Unreadable header
    // files: warning 128 in the application log and a failure audit record;
    // the readable headers are cached and the call returns normally.
    void ReinitCache(const QxMubStr::String_t& originator);
    // Sends every queued notification (NotifyStore::SendAll); audit record
    // notify. A failed "CHECK_POLICY:" trigger (QxCtrl::ControlException)
    // is audited as a failure and passes on; the queues are empty then.
    void SendNotify(const QxMubStr::String_t& originator);
    // The same for the queued enable and disable notifications only.
    void SendStatusNotify(const QxMubStr::String_t& originator);
    // True when at least one policy is cached. Takes the operation mutex, so
    // it never reads the cache while another thread changes it.
    bool IsPolicyInstalled();
    // True when a cached policy has exactly this (lower-case) type name.
    // Takes the operation mutex likewise.
    bool IsPolicyTypeNameInstalled(const QxMubStr::String_t& typeName);
    // For the install, with the operation mutex held: writes the next
    // length bytes of the stream into directory/name, replacing a file of
    // that name; with keep, the bytes also become the install header bytes.
    // Every failure is error 605 (QxConf::ConfException) with the cause as
    // detail, and then no file is written: a name that is not a plain name,
    // a negative length, a stream holding fewer bytes than length, a file
    // that cannot be written.
    void WriteIncomingFile(const QxMubIo::File_t& directory, const QxMubStr::String_t& name,
                           QxMubIo::InputStream_t& stream, int length, bool keep);
    // The two halves of it: the next length bytes of the stream, checked as
    // above; and the bytes written into directory/name, replacing a file of
    // that name. The install reads every file first and writes only those
    // that change the installed policy.
    static QxMubArray::CharArray_t ReadIncomingFile(const QxMubStr::String_t& name, QxMubIo::InputStream_t& stream,
                                                    int length);
    static void WriteIncomingFile(const QxMubIo::File_t& directory, const QxMubStr::String_t& name,
                                  const QxMubArray::CharArray_t& bytes);

    // --- Operations of other files ----------------------------------------------------
    // The removal, the header changes and the install are members as well;
    // each lives in a file of its own (PolicyOperationRemove.cpp, ...) and
    // works on the members below under the operation mutex. Their
    // declarations go here, and their private helpers in the marked place
    // below.

    // What a status, category or attribute change does (SetStatus: Enable
    // enables, any other value disables).
    enum ChangeType : int {
        Disable = 1,
        Enable = 2,
        AddCategory = 3,
        RemoveCategory = 4,
        AddAttribute = 5,
        RemoveAttribute = 6,
    };

    // Removes the selected installed policies in one commit: each header
    // file first, then its data files, and their cache entries; queues a remove notification for each and
    // a last-policy entry for a type whose last policy went (its directory
    // is deleted too). Empty cache: NoPoliciesInstalledError (109); nothing
    // selected: PolicyNotFoundError (110); both audited as successes. Files
    // that cannot be deleted (111 to 114) do not stop the others: they are
    // raised together as one PolicyException after the send. A policy whose
    // header file stays stays cached. Only the options' notify flag is read;
    // a failed trigger is only traced.
    void Remove(const QxMubStr::String_t& originator, const Selection& selection,
                const PolicyForwarder::OptionsImpl& options);

    // The header changes. Each resolves the selection, changes the cached
    // headers that need it, rewrites their header files, records and queues
    // each change and sends when the options ask for it (a failed trigger is
    // only traced). A header whose file cannot be rewritten gets its old
    // values back in the cache, and the failure passes on. Outcomes where
    // nothing is selected or nothing needs the change are raised as
    // NoPoliciesInstalledError, PolicyNotFoundError or NoPolicyOperation.
    //   SetStatus            Enable, or any other change disables
    //   ModifyCategory       blank-separated categories added (AddCategory)
    //                        or removed (RemoveCategory); other kinds:
    //                        QxMubMsg::IllegalStateError_t (121)
    //   SetOwner             an empty owner means no owner
    //   RemoveAllCategories
    //   ModifyAttributes     "name=value" added (AddAttribute) or removed
    //                        (RemoveAttribute); other kinds:
    //                        QxMubMsg::IllegalStateError_t (124)
    //   RemoveAllAttributes
    void SetStatus(const QxMubStr::String_t& originator, const Selection& selection, int change,
                   const PolicyForwarder::OptionsImpl& options);
    void ModifyCategory(const QxMubStr::String_t& originator, const QxMubStr::String_t& categories,
                        const Selection& selection, const PolicyForwarder::OptionsImpl& options, int change);
    void SetOwner(const QxMubStr::String_t& originator, const QxMubStr::String_t& owner, const Selection& selection,
                  const PolicyForwarder::OptionsImpl& options);
    void RemoveAllCategories(const QxMubStr::String_t& originator, const Selection& selection,
                             const PolicyForwarder::OptionsImpl& options);
    void ModifyAttributes(const QxMubStr::String_t& originator, const QxMubStr::String_t& attribute,
                          const Selection& selection, const PolicyForwarder::OptionsImpl& options, int change);
    void RemoveAllAttributes(const QxMubStr::String_t& originator, const Selection& selection,
                             const PolicyForwarder::OptionsImpl& options);

    // Installs one policy array (PolicyUtil.h) under the operation mutex:
    // unpacks it into the incoming directory, reads and completes the
    // header, applies the install options and the rules against an
    // installed policy of the same id (or name and type), checks the new
    // policy completely, then puts its header file and data files in place
    // of the installed policy's, caches it, queues a check notification,
    // audits and sends when the options ask for it.
    //   damaged array, over "MAX_POLICY_ARRAY_SIZE":  ConfException 605
    //   another type installed under the id:          PolicyException 606
    //   installed owner differs:                      PolicyOwnerError 104
    //   version not above the installed one:         PolicyVersionError 105
    //   type limited by "NOMULTIPLEPOLICIES":         NoMultiplePoliciesException 678
    //   a listed data file the array did not carry:   PolicyFileException 107
    //   an id, type or data file name that is not a
    //   plain name (or ends in "_header.xml"):        PolicyFileException 605
    //   a data file of another policy of the type:    PolicyFileException 108
    // Failures of the policy family delete what was unpacked and are audited;
    // a refused or failed update leaves the installed policy as it was.
    void InstallTask(const QxMubStr::String_t& originator, const QxMubArray::CharArray_t& policyArray,
                     const InstallOptionsImpl& options);
    // Installs the policies of a package one after the other, with
    // notification off, and sends once at the end when the options ask for
    // it. The operation mutex is held for the whole package, whose files
    // are put in place by one commit (PolicyCommit) at its end: a kill
    // leaves the node as before the package or, after the next start, with
    // all of it. Policies refused by "NOMULTIPLEPOLICIES"
    // are collected and raised afterwards as one NoMultiplePoliciesException
    // (677); any other failure stops the package there. The caller's options
    // are not changed.
    void InstallPackageTask(const QxMubStr::String_t& originator, const QxMubArray::CharArray_t& package,
                            const InstallOptionsImpl& options);


private:
    friend class PolicyOperationTestAccess;

    // The unpacking error: 605 with the cause as its detail, traced.
    [[noreturn]] static void RaiseUnpackError(const QxMubMsg::Message_t& cause);
    [[noreturn]] static void RaiseUnpackError(const QxMubStr::String_t& cause);

    // --- Helpers of the operations of other files ------------------------------------
    // Defined beside the operations they serve.
    class RemoveRun;
    class HeaderChangeRun;
    class InstallRun;

    explicit PolicyOperation(const Services& services);
    ~PolicyOperation();

    // Construction steps.
    void RecoverInterruptedChange();
    void CleanTemporaryDirectories();
    void EnsureDirectories();
    void LoadCache();
    void StartSettingsWorker();

    // Audit records, written only when the audit log is there.
    void Audit(const QxMubStr::String_t& originator, int operation, bool success);
    void Audit(const QxMubStr::String_t& originator, const QxMubStr::String_t& policyName,
               const QxMubStr::String_t& policyId, int operation, bool success);

    // A send of the store under the operation mutex, audited as notify;
    // a failure is audited and passes on.
    void SendAudited(const QxMubStr::String_t& originator, void (NotifyStore::*send)());

    // The send at the end of a change with notify on: a failed trigger is
    // only traced, the change stands.
    void SendAllIgnoringControlFailure();

    // A new empty cache in place of the current one.
    void ReplaceCache();
    // At the start of an operation that changes policy files, under the
    // operation mutex: a commit that failed half-way in this process is
    // carried out now, and the cache reloaded from the files.
    void CompletePendingChange();
    // Logs what recovery completed and queues the triggers its changes
    // would have sent; true when it completed any.
    bool ReportRecovery(const PolicyCommit::Recovery& recovery);

    // The header XML of the policy the install is unpacking, and the stream
    // the install reads it through.
    QxMubArray::CharArray_t m_installHeaderBytes;
    std::unique_ptr<QxMubIo::CharArrayInputStream_t> m_installHeaderStream;
    // One directory per policy type name below it.
    QxMubIo::File_t m_policyDirectory;
    QxMubIo::File_t m_confDirectory;
    // Parses the unpacked header of an install.
    PolicyXmlHandler m_headerHandler;
    // The node's cache; the object holds exactly one reference on it.
    QxMubRef::RefPtr_t<PolicyContainerImpl> m_cache;
    NotifyStore m_notifyStore;
    QxMubThread::Mutex_t m_operationMutex;
    SettingsWorker_i* m_settingsWorker = nullptr;
    // Null until the end of construction.
    AuditLog* m_auditLog = nullptr;
    // Recovery at construction completed a change.
    bool m_recovered = false;

    static PolicyOperation* s_instance;
    static QxMubThread::Mutex_t s_creationMutex;
    // What GetInstance builds the process's object over.
    static Services s_services;
};

}  // namespace QxConf
