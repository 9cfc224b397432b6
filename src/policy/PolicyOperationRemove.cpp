// PolicyOperation::Remove: deletes the selected installed policies from the
// node in one commit, each header file first, then its data files; a
// policy leaves the cache only when its header file is gone.

#include <QxConf/PolicyOperation.h>

#include "PolicyFiles.h"

#include <QxConf/AuditLog.h>
#include <QxConf/ConfBase.h>
#include <QxConf/ConfException.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/PolicyCommit.h>
#include <QxConf/Report.h>
#include <QxConf/Selection.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/SelectionImpl.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/MutexLock_t.h>

#include <exception>
#include <vector>

namespace QxConf {

using QxMubIo::File_t;
using QxMubStr::String_t;

// One removal: collects the delete problems of every policy, which are
// reported together once every selected policy was dealt with.
class PolicyOperation::RemoveRun {
public:
    RemoveRun(PolicyOperation& operation, const String_t& originator)
        : m_op(operation), m_originator(originator) {}

    void Run(const Selection& selection, const PolicyForwarder::OptionsImpl& options) {
        Trace(GetPolicyTrace(), 25, [&] { return selection.GetImpl().ToString(); });
        if (m_op.m_cache->GetCount() == 0) {
            const QxMubMsg::Message_t warning = Traced(GetPolicyTrace(), WarnMsg(109), 1);
            m_op.Audit(m_originator, AuditLog::kRemove, true);
            throw NoPoliciesInstalledError(warning);
        }
        const std::vector<String_t> ids = SelectionContainer::GetPolicyIds(*m_op.m_cache, selection.GetImpl());
        if (ids.empty()) {
            const QxMubMsg::Message_t warning = Traced(GetPolicyTrace(), WarnMsg(110), 2);
            m_op.Audit(m_originator, AuditLog::kRemove, true);
            throw PolicyNotFoundError(warning);
        }
        PolicyCommit commit(m_op.m_policyDirectory);
        std::vector<QxMubRef::RefPtr_t<PolicyHeaderImpl>> removing;
        for (const String_t& id : ids) {
            PolicyHeaderImpl* header = m_op.m_cache->GetPolicyHeader(id);
            if (Plan(commit, *header)) removing.emplace_back(header);
        }
        const std::vector<PolicyCommit::Outcome> outcomes = commit.Run();
        for (std::size_t i = 0; i < removing.size(); ++i) Removed(*removing[i], outcomes[i]);
        if (options.GetNotify()) m_op.SendAllIgnoringControlFailure();
        if (m_recordFailure) std::rethrow_exception(m_recordFailure);
        RaiseCollected<PolicyException>(m_problems);
    }

private:
    // A delete problem: traced, collected and recorded for the policy.
    void Problem(unsigned number, const String_t& path, const PolicyHeaderImpl& header) {
        m_problems.Add(Traced(GetPolicyTrace(), WarnMsg(number) << path << header.GetContainerId(), 2));
        Record(header, false);
    }

    // The files are gone by now: a record that cannot be written must not
    // keep the cache from following them. The first such failure is the
    // outcome of the removal, once every policy was dealt with.
    void Record(const PolicyHeaderImpl& header, bool success) {
        Record(header.GetName(), header.GetContainerId(), success);
    }
    void Record(const String_t& name, const String_t& id, bool success) {
        try {
            m_op.Audit(m_originator, name, id, AuditLog::kRemove, success);
        } catch (const QxMubMsg::Exception_t&) {
            if (!m_recordFailure) m_recordFailure = std::current_exception();
        }
    }

    // The policy's steps in the commit: its header file first, then the
    // data files that are there. A header file that is missing (114) or
    // whose name would leave the type directory (113) keeps the policy
    // installed and out of the commit; a data file likewise gives 112 or 111.
    bool Plan(PolicyCommit& commit, const PolicyHeaderImpl& header) {
        Trace(GetPolicyTrace(), 25, [&] { return "Removing policy '" + header.GetName() + "'."; });
        const File_t& base = m_op.m_policyDirectory;
        const String_t type = header.GetTypeName();
        const String_t id = header.GetContainerId();
        const File_t headerFile = PolicyFiles::HeaderFile(base, type, id);
        if (headerFile.IsNull()) {
            Problem(113, PolicyFiles::PathText(base, type, id + ConfBase::Get_g_FileSuffix()), header);
            return false;
        }
        if (!headerFile.Exists()) {
            Problem(114, headerFile.GetAbsolutePath(), header);
            return false;
        }
        IntentRecord::Change& change = commit.Add(IntentRecord::kRemove, header);
        change.deleteFirst.push_back({type, headerFile.GetName()});
        for (int i = 0; i < header.GetDataFileCount(); ++i) {
            const String_t name = header.GetDataFile(i);
            const File_t file = PolicyFiles::DataFile(base, type, name);
            if (file.IsNull())
                Problem(111, PolicyFiles::PathText(base, type, name), header);
            else if (!file.Exists())
                Problem(112, file.GetAbsolutePath(), header);
            else
                change.deleteAfter.push_back({type, name});
        }
        // Deleted only when nothing is left in it.
        commit.RemoveTypeIfEmpty(type);
        return true;
    }

    void Removed(const PolicyHeaderImpl& header, const PolicyCommit::Outcome& outcome) {
        if (!outcome.done) {
            for (const File_t& file : outcome.notDeleted) Problem(113, file.GetAbsolutePath(), header);
            return;
        }
        for (const File_t& file : outcome.notDeleted) Problem(111, file.GetAbsolutePath(), header);
        const String_t type = header.GetTypeName();
        m_op.m_notifyStore.AddRemoveNotification(type, header.GetContainerId());
        const String_t name = header.GetName();
        const String_t id = header.GetContainerId();
        m_op.m_cache->Remove(id);
        if (!m_op.IsPolicyTypeNameInstalled(type)) m_op.m_notifyStore.AddLastPolicy(type);
        Record(name, id, true);
    }

    PolicyOperation& m_op;
    const String_t& m_originator;
    QxMubMsg::MessageList_t m_problems;
    std::exception_ptr m_recordFailure;
};

void PolicyOperation::Remove(const String_t& originator, const Selection& selection,
                             const PolicyForwarder::OptionsImpl& options) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Remove operation called", __FILE__, __LINE__);
    QxMubThread::MutexLock_t lock(m_operationMutex);
    CompletePendingChange();
    RemoveRun(*this, originator).Run(selection, options);
}

}  // namespace QxConf
