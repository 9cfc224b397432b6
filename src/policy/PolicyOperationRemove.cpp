// PolicyOperation::Remove: deletes the selected installed policies from the
// node, their data files first, then their header files; a policy leaves
// the cache only when its header file is gone.

#include <QxConf/PolicyOperation.h>

#include "PolicyFiles.h"

#include <QxConf/AuditLog.h>
#include <QxConf/ConfBase.h>
#include <QxConf/ConfException.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/Report.h>
#include <QxConf/Selection.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/SelectionImpl.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/MutexLock_t.h>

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
        for (const String_t& id : ids) RemoveOne(id);
        if (options.GetNotify()) m_op.SendAllIgnoringControlFailure();
        RaiseCollected<PolicyException>(m_problems);
    }

private:
    // A delete problem: traced, collected and recorded for the policy.
    void Problem(unsigned number, const String_t& path, const PolicyHeaderImpl& header) {
        m_problems.Add(Traced(GetPolicyTrace(), WarnMsg(number) << path << header.GetContainerId(), 2));
        m_op.Audit(m_originator, header.GetName(), header.GetContainerId(), AuditLog::kRemove, false);
    }

    // Deletes one file; problem `gone` when it is missing, `failed` when it
    // stays (or when its name would lead outside the type directory).
    bool Delete(const File_t& file, const String_t& pathText, unsigned failed, unsigned gone,
                const PolicyHeaderImpl& header) {
        if (file.IsNull()) {
            Problem(failed, pathText, header);
            return false;
        }
        if (!file.Exists()) {
            Problem(gone, file.GetAbsolutePath(), header);
            return false;
        }
        if (!DirectoryImpl::RemoveFile(file)) {
            Problem(failed, file.GetAbsolutePath(), header);
            return false;
        }
        return true;
    }

    void RemoveOne(const String_t& id) {
        PolicyHeaderImpl* header = m_op.m_cache->GetPolicyHeader(id);
        // The cache entry goes below; the header must outlive this call.
        const QxMubRef::RefPtr_t<PolicyHeaderImpl> keep(header);
        Trace(GetPolicyTrace(), 25, [&] { return "Removing policy '" + header->GetName() + "'."; });

        const File_t& base = m_op.m_policyDirectory;
        const String_t type = header->GetTypeName();
        for (int i = 0; i < header->GetDataFileCount(); ++i) {
            const String_t name = header->GetDataFile(i);
            Delete(PolicyFiles::DataFile(base, type, name), PolicyFiles::PathText(base, type, name), 111, 112, *header);
        }
        const String_t headerName = id + ConfBase::Get_g_FileSuffix();
        if (!Delete(PolicyFiles::HeaderFile(base, type, id), PolicyFiles::PathText(base, type, headerName), 113, 114,
                    *header))
            return;

        m_op.m_notifyStore.AddRemoveNotification(type, header->GetContainerId());
        m_op.Audit(m_originator, header->GetName(), header->GetContainerId(), AuditLog::kRemove, true);
        m_op.m_cache->Remove(header->GetContainerId());
        if (!m_op.IsPolicyTypeNameInstalled(type)) {
            m_op.m_notifyStore.AddLastPolicy(type);
            const File_t directory = PolicyFiles::TypeDirectory(base, type);
            if (!directory.IsNull()) DirectoryImpl::RemoveFile(directory);
        }
    }

    PolicyOperation& m_op;
    const String_t& m_originator;
    QxMubMsg::MessageList_t m_problems;
};

void PolicyOperation::Remove(const String_t& originator, const Selection& selection,
                             const PolicyForwarder::OptionsImpl& options) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Remove operation called", __FILE__, __LINE__);
    QxMubThread::MutexLock_t lock(m_operationMutex);
    RemoveRun(*this, originator).Run(selection, options);
}

}  // namespace QxConf
