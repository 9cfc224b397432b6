// The header changes of PolicyOperation: SetStatus, ModifyCategory,
// SetOwner, RemoveAllCategories, ModifyAttributes and RemoveAllAttributes.
// One skeleton: resolve the selection, pick the cached headers that need
// the change, change each and stage its rewritten header file, commit them
// together (PolicyCommit), keep the cache in step, audit and queue, then
// send when asked. A cached header whose file cannot be rewritten gets its
// old values back, so that cache and file agree and the change can be tried
// again.

#include <QxConf/PolicyOperation.h>

#include "PolicyFiles.h"

#include <QxConf/AuditLog.h>
#include <QxConf/ConfException.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/PolicyCommit.h>
#include <QxConf/PolicyWriter.h>
#include <QxConf/Report.h>
#include <QxConf/Selection.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/SelectionImpl.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/MutexLock_t.h>
#include <QxMub/NumToStr.h>

#include <functional>
#include <utility>
#include <vector>

namespace QxConf {

using QxMubIo::File_t;
using QxMubStr::NumToStr;
using QxMubStr::String_t;

namespace {

// The fields a header change may touch, to put them back after a failed
// rewrite.
class SavedFields {
public:
    explicit SavedFields(const PolicyHeaderImpl& header)
        : m_status(header.GetStatus()), m_owner(header.GetOwner()), m_versionId(header.GetVersionId()) {
        for (int i = 0; i < header.GetCategoryCount(); ++i) m_categories.push_back(header.GetCategory(i));
        for (int i = 0; i < header.GetAttributesCount(); ++i) {
            m_attributes.emplace_back(header.GetAttributeName(i), header.GetAttributeValue(i));
        }
    }

    void Restore(PolicyHeaderImpl& header) const noexcept {
        try {
            header.SetStatus(m_status);
            header.SetOwner(m_owner);
            header.RemoveAllCategories();
            for (const String_t& category : m_categories) header.SetCategory(category);
            header.RemoveAllAttributes();
            for (const auto& [name, value] : m_attributes) header.SetAttribute(name, value);
            // A "version_id" attribute may have filled the version id.
            header.SetVersionId(m_versionId);
        } catch (...) {
            // The values were the header's own and pass its checks again.
        }
    }

private:
    String_t m_status;
    String_t m_owner;
    String_t m_versionId;
    std::vector<String_t> m_categories;
    std::vector<std::pair<String_t, String_t>> m_attributes;
};

bool SameText(const String_t& a, const String_t& b) { return a.Str() == b.Str(); }

String_t Joined(const std::vector<String_t>& ids) {
    String_t text("");
    for (const String_t& id : ids) {
        if (!text.IsEmpty()) text += " ";
        text += id;
    }
    return text.Trim();
}

}  // namespace

// One header change of one request.
class PolicyOperation::HeaderChangeRun {
public:
    // Who writes the audit record when a rewrite fails: the policy's own
    // record, or (attribute changes) the request's.
    enum class FailureRecord { PerPolicy, Request };

    HeaderChangeRun(PolicyOperation& operation, const String_t& originator, int auditCode)
        : m_op(operation), m_originator(originator), m_audit(auditCode) {}

    PolicyContainerImpl& Cache() { return *m_op.m_cache; }

    // The selected ids; none: the warning, traced, (audited when asked) and
    // raised as PolicyNotFoundError.
    std::vector<String_t> Select(const Selection& selection, unsigned warning, unsigned level, bool audit) {
        std::vector<String_t> ids = SelectionContainer::GetPolicyIds(Cache(), selection.GetImpl());
        if (ids.empty()) Nothing<PolicyNotFoundError>(WarnMsg(warning), level, audit);
        return ids;
    }

    // The ids, in order, whose cached header needs the change.
    std::vector<String_t> Needing(const std::vector<String_t>& ids,
                                  const std::function<bool(const PolicyHeaderImpl&)>& needs) {
        std::vector<String_t> needing;
        for (const String_t& id : ids)
            if (needs(*Cache().GetPolicyHeader(id))) needing.push_back(id);
        return needing;
    }

    // Makes the change on each header and stages its file; then commits
    // all, records and queues each.
    void ChangeEach(const std::vector<String_t>& ids, const std::function<void(PolicyHeaderImpl&)>& change) {
        for (const String_t& id : ids)
            Stage(id, *Cache().GetPolicyHeader(id), IntentRecord::kCheck,
                  [&](PolicyHeaderImpl& h) {
                      change(h);
                      return true;
                  },
                  FailureRecord::PerPolicy, [this](const PolicyHeaderImpl& h) { Committed(h); });
        Finish();
    }

    // Traces the outcome, writes the request's success record when asked and
    // raises it.
    template <typename E>
    [[noreturn]] void Nothing(const QxMubMsg::Message_t& warning, unsigned level, bool audit = true) {
        TraceMessage(GetPolicyTrace(), level, warning);
        if (audit) m_op.Audit(m_originator, m_audit, true);
        throw E(warning);
    }

    // Changes the cached header with `change` (false: nothing to change,
    // nothing staged) and stages its rewritten header file for the commit
    // of Finish; true when staged. When anything fails from the change on,
    // the header gets its old values back, a failed write is audited, what
    // was staged before is committed, and the failure passes on.
    bool Stage(const String_t& id, PolicyHeaderImpl& header, IntentRecord::Event event,
               const std::function<bool(PolicyHeaderImpl&)>& change, FailureRecord failureRecord,
               std::function<void(const PolicyHeaderImpl&)> committed) {
        Staged staged{&header, SavedFields(header), File_t(), std::move(committed), failureRecord};
        bool writing = false;
        try {
            if (!change(header)) return false;
            staged.temporary = DirectoryImpl::CreateWritableTempFile();
            const File_t file = HeaderFile(header, id);
            QxMubIo::FileInputStream_t source(file.GetAbsolutePath());
            PolicyWriter writer(staged.temporary, file, source, m_op.m_policyDirectory, &header);
            writing = true;
            IntentRecord::Change steps = PolicyCommit::ChangeFor(event, header);
            writer.Stage(String_t(""), steps);
            m_commit.Add(std::move(steps));
        } catch (const QxMubMsg::Exception_t&) {
            Undo(staged, writing);
            try {
                Finish();
            } catch (const QxMubMsg::Exception_t&) {
                // The first failure is the one reported.
            }
            throw;
        }
        m_staged.push_back(std::move(staged));
        return true;
    }

    // Commits what was staged; then each staged policy is recorded and
    // queued. A commit that fails before its record is in place gives every
    // staged header its old values back; one that fails later leaves the
    // new values, which its record puts on the disk at the next start.
    void Finish() {
        std::vector<Staged> staged;
        staged.swap(m_staged);
        PolicyCommit commit(m_op.m_policyDirectory);
        std::swap(commit, m_commit);
        if (staged.empty()) return;
        try {
            commit.Run();
        } catch (const QxMubMsg::Exception_t&) {
            if (!commit.Pending())
                for (Staged& each : staged) Undo(each, true);
            throw;
        }
        for (const Staged& each : staged) each.committed(*each.header);
    }

    // After a successful rewrite: the policy's success record and its
    // check notification.
    void Committed(const PolicyHeaderImpl& header) {
        m_op.Audit(m_originator, header.GetName(), header.GetContainerId(), m_audit, true);
        m_op.m_notifyStore.AddCheckNotification(header.GetTypeName(), header.GetContainerId());
    }

    void Audit(const PolicyHeaderImpl& header, bool success) {
        m_op.Audit(m_originator, header.GetName(), header.GetContainerId(), m_audit, success);
    }

    void Send(const PolicyForwarder::OptionsImpl& options) {
        if (options.GetNotify()) m_op.SendAllIgnoringControlFailure();
    }

    NotifyStore& Store() { return m_op.m_notifyStore; }

private:
    File_t HeaderFile(const PolicyHeaderImpl& header, const String_t& id) {
        const File_t file = PolicyFiles::HeaderFile(m_op.m_policyDirectory, header.GetTypeName(), id);
        if (file.IsNull())
            Raise<PolicyFileException>(
                GetPolicyTrace(),
                QxMubMsg::CreateError_t(String_t("The policy '%1' cannot be rewritten: its type name '%2' or its "
                                                 "container id is not a plain file name."))
                    << id << header.GetTypeName());
        return file;
    }

    // A staged header: the values to put back, its temporary file, what
    // to do once committed.
    struct Staged {
        PolicyHeaderImpl* header;
        SavedFields saved;
        File_t temporary;
        std::function<void(const PolicyHeaderImpl&)> committed;
        FailureRecord failureRecord;
    };

    void Undo(const Staged& staged, bool audit) {
        PolicyHeaderImpl& header = *staged.header;
        staged.saved.Restore(header);
        if (!staged.temporary.IsNull() && staged.temporary.Exists()) staged.temporary.Delete();
        if (!audit) return;
        if (staged.failureRecord == FailureRecord::PerPolicy)
            m_op.Audit(m_originator, header.GetName(), header.GetContainerId(), m_audit, false);
        else
            m_op.Audit(m_originator, m_audit, false);
    }

    PolicyOperation& m_op;
    const String_t& m_originator;
    int m_audit;
    PolicyCommit m_commit{m_op.m_policyDirectory};
    std::vector<Staged> m_staged;
};

void PolicyOperation::SetStatus(const String_t& originator, const Selection& selection, int change,
                                const PolicyForwarder::OptionsImpl& options) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Set status", __FILE__, __LINE__);
    QxMubThread::MutexLock_t lock(m_operationMutex);
    CompletePendingChange();
    const bool enable = change == Enable;
    HeaderChangeRun run(*this, originator, enable ? AuditLog::kEnable : AuditLog::kDisable);
    if (run.Cache().GetCount() == 0) run.Nothing<NoPoliciesInstalledError>(WarnMsg(109), 1, false);
    const std::vector<String_t> ids = run.Select(selection, 115, 2, false);

    const std::vector<String_t> needing =
        run.Needing(ids, [&](const PolicyHeaderImpl& h) { return enable ? h.IsDisabled() : h.IsEnabled(); });
    if (needing.empty()) run.Nothing<NoPolicyOperation>(WarnMsg(116), 1);

    Trace(GetPolicyTrace(), 25, [&] { return "Changing status for #'" + NumToStr(needing.size()) + "'"; });
    for (const String_t& id : needing) {
        run.Stage(
            id, *run.Cache().GetPolicyHeader(id), enable ? IntentRecord::kEnable : IntentRecord::kDisable,
            [&](PolicyHeaderImpl& h) {
                h.SetStatus(String_t(enable ? "enabled" : "disabled"));
                return true;
            },
            HeaderChangeRun::FailureRecord::PerPolicy,
            [&run, enable](const PolicyHeaderImpl& header) {
                const String_t& id = header.GetContainerId();
                if (enable)
                    run.Cache().Enable(id);
                else
                    run.Cache().Disable(id);
                run.Audit(header, true);
                if (enable)
                    run.Store().AddEnableNotification(header.GetTypeName(), id);
                else
                    run.Store().AddDisableNotification(header.GetTypeName(), id);
            });
    }
    run.Finish();
    run.Send(options);
}

void PolicyOperation::ModifyCategory(const String_t& originator, const String_t& categories,
                                     const Selection& selection, const PolicyForwarder::OptionsImpl& options,
                                     int change) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "PolicyOperation: Modify Category", __FILE__, __LINE__);
    QxMubThread::MutexLock_t lock(m_operationMutex);
    CompletePendingChange();
    HeaderChangeRun run(*this, originator, AuditLog::kCategory);
    if (change != AddCategory && change != RemoveCategory) {
        const QxMubMsg::Message_t error = Traced(GetPolicyTrace(), ErrorMsg(121), 4);
        Audit(originator, AuditLog::kCategory, false);
        throw QxMubMsg::IllegalStateError_t(error);
    }
    const bool add = change == AddCategory;
    QxMubTrc::BlockTrace_t kind(GetPolicyBlockTrace(), 9,
                                add ? "PolicyOperation::AddCategory" : "PolicyOperation::RemoveCategory", __FILE__,
                                __LINE__);
    const std::vector<String_t> ids = run.Select(selection, 122, 2, true);
    const std::vector<String_t> listed = SelectionContainer::GetVectorFromString(categories);

    bool changedAny = false;
    for (const String_t& id : ids) {
        const bool staged = run.Stage(
            id, *run.Cache().GetPolicyHeader(id), IntentRecord::kCheck,
            [&](PolicyHeaderImpl& header) {
                bool changed = false;
                for (const String_t& category : listed)
                    changed = (add ? header.SetCategory(category) : header.RemoveCategory(category)) || changed;
                return changed;
            },
            HeaderChangeRun::FailureRecord::PerPolicy, [&run](const PolicyHeaderImpl& h) { run.Committed(h); });
        changedAny = staged || changedAny;
    }
    run.Finish();
    run.Send(options);
    if (!changedAny) run.Nothing<PolicyNotFoundError>(WarnMsg(122), 2);
}

void PolicyOperation::SetOwner(const String_t& originator, const String_t& owner, const Selection& selection,
                               const PolicyForwarder::OptionsImpl& options) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "PolicyOperation: Set Owner", __FILE__, __LINE__);
    QxMubThread::MutexLock_t lock(m_operationMutex);
    CompletePendingChange();
    HeaderChangeRun run(*this, originator, AuditLog::kOwner);
    const std::vector<String_t> ids = run.Select(selection, 118, 2, true);

    const std::vector<String_t> needing =
        run.Needing(ids, [&](const PolicyHeaderImpl& h) { return !SameText(h.GetOwner(), owner); });
    if (needing.empty()) {
        if (ids.size() == 1) {
            const PolicyHeaderImpl* header = run.Cache().GetPolicyHeader(ids.front());
            run.Nothing<NoPolicyOperation>(WarnMsg(119) << header->GetName() << header->GetContainerId() << owner, 2);
        }
        run.Nothing<NoPolicyOperation>(WarnMsg(120) << Joined(ids) << owner, 18);
    }

    run.ChangeEach(needing, [&](PolicyHeaderImpl& h) { h.SetOwner(owner); });
    run.Send(options);
}

void PolicyOperation::RemoveAllCategories(const String_t& originator, const Selection& selection,
                                          const PolicyForwarder::OptionsImpl& options) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "PolicyOperation: Remove all categories", __FILE__,
                                 __LINE__);
    QxMubThread::MutexLock_t lock(m_operationMutex);
    CompletePendingChange();
    HeaderChangeRun run(*this, originator, AuditLog::kCategory);
    const std::vector<String_t> ids = run.Select(selection, 122, 2, true);

    const std::vector<String_t> needing =
        run.Needing(ids, [](const PolicyHeaderImpl& h) { return h.GetCategoryCount() > 0; });
    Trace(GetPolicyTrace(), 25, [&] { return "Number of ids to change: '" + NumToStr(needing.size()) + "'"; });
    if (needing.empty()) run.Nothing<PolicyNotFoundError>(WarnMsg(123), 2);

    run.ChangeEach(needing, [](PolicyHeaderImpl& h) { h.RemoveAllCategories(); });
    run.Send(options);
}

void PolicyOperation::ModifyAttributes(const String_t& originator, const String_t& attribute,
                                       const Selection& selection, const PolicyForwarder::OptionsImpl& options,
                                       int change) {
    if (change != AddAttribute && change != RemoveAttribute)
        Raise<QxMubMsg::IllegalStateError_t>(GetPolicyTrace(), ErrorMsg(124));
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Modify attributes", __FILE__, __LINE__);
    QxMubThread::MutexLock_t lock(m_operationMutex);
    CompletePendingChange();
    const bool add = change == AddAttribute;
    Trace(GetPolicyTrace(), 25,
          [&] { return String_t(add ? "Add attribute operation." : "Remove attribute operation."); });
    HeaderChangeRun run(*this, originator, AuditLog::kAttribute);
    String_t name;
    String_t value;
    SelectionContainer::SplitAttribute(attribute, name, value);
    const std::vector<String_t> ids = run.Select(selection, 125, 2, true);

    bool changedAny = false;
    for (const String_t& id : ids) {
        PolicyHeaderImpl& header = *run.Cache().GetPolicyHeader(id);
        if (!add && header.GetAttributesCount() == 0) continue;
        const bool staged = run.Stage(
            id, header, IntentRecord::kCheck,
            [&](PolicyHeaderImpl& h) { return add ? h.SetAttribute(name, value) : h.RemoveAttribute(name, value); },
            HeaderChangeRun::FailureRecord::Request, [&run](const PolicyHeaderImpl& h) { run.Committed(h); });
        changedAny = staged || changedAny;
    }
    run.Finish();
    run.Send(options);
    if (!changedAny) run.Nothing<PolicyNotFoundError>(WarnMsg(126), 2);
}

void PolicyOperation::RemoveAllAttributes(const String_t& originator, const Selection& selection,
                                          const PolicyForwarder::OptionsImpl& options) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Remove all attributes", __FILE__, __LINE__);
    QxMubThread::MutexLock_t lock(m_operationMutex);
    CompletePendingChange();
    HeaderChangeRun run(*this, originator, AuditLog::kAttribute);
    const std::vector<String_t> ids = run.Select(selection, 127, 2, true);

    const std::vector<String_t> needing =
        run.Needing(ids, [](const PolicyHeaderImpl& h) { return h.GetAttributesCount() > 0; });
    if (needing.empty()) run.Nothing<PolicyNotFoundError>(WarnMsg(127), 18);

    run.ChangeEach(needing, [](PolicyHeaderImpl& h) { h.RemoveAllAttributes(); });
    run.Send(options);
}

}  // namespace QxConf
