#include <QxConfCluster/ClusterUtil.h>

#include <QxConfCluster/Cluster.h>
#include <QxConfCluster/ClusterBase.h>
#include <QxConfCluster/ClusterResourceGroup.h>
#include <QxConfCluster/ClusterResourceGroups.h>

#include "ClusterConfig.h"

#include <QxConf/ClusterException.h>
#include <QxConf/PolicyAttributeImpl.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/InetAddress_t.h>

namespace QxConfCluster {

using QxMubStr::String_t;

namespace {

const QxMubTrc::TraceObj_t& Trc() { return QxConf::GetClusterTrace(); }

const String_t kHargPrefix("HARG:");
const String_t kNoHarg("noHARG");

// The HARG convention's test of the node a group is online on.
bool IsThisNode(const ClusterNode& activeNode) {
    const String_t configured = ClusterConfig::Value("CLUSTER_LOCAL_NODENAME");
    const String_t name = activeNode.GetName();
    if (!configured.IsEmpty()) return name == configured;
    // A group online nowhere has an empty active node: no name to resolve.
    if (name.IsEmpty()) return false;
    return QxMubNet::InetAddress_t(name).GetHostName() == QxMubNet::InetAddress_t::GetLocalHost().GetHostName();
}

// True when the group makes the policy online here; false also for a group
// the cluster does not know.
bool IsGroupActiveHere(const ClusterResourceGroups& groups, const String_t& group) {
    try {
        ClusterResourceGroup found = groups[group];
        return found.GetState() == ClusterResourceGroup::RGState::Online && IsThisNode(found.GetActiveNode());
    } catch (const QxConf::ClusterNoGroupException&) {
        return false;
    }
}

}  // namespace

// Further services of the command runner, the monitor mode and the output
// helpers join ChangeHeader in this file.

void ClusterUtil::ChangeHeader(QxConf::PolicyHeaderImpl* header) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("ClusterUtil::ChangeHeader()"),
                                 __FILE__, __LINE__);
    if (!header) return;
    if (!ClusterBase::GetClusterEnvDetected()) {
        QxConf::Trace(Trc(), 17, [] { return "Cluster environment is NOT detected '0'."; });
        return;
    }
    QxConf::Trace(Trc(), 17, [] { return "Cluster environment is detected '1'."; });
    try {
        for (int i = 0; i < header->GetAttributesCount(); ++i) {
            const String_t name = header->GetAttribute(i)->GetName();
            if (!name.StartsWith(kHargPrefix)) continue;
            QxConf::Trace(Trc(), 25, [&] { return "Found HARG attribute in :" + name; });
            const ClusterResourceGroups groups = Cluster().GetGroups();
            const String_t group = name.Mid(kHargPrefix.Length());
            QxConf::Trace(Trc(), 25, [&] { return "Found the HARG attribute 'HARG:" + group + "'."; });
            if (group == kNoHarg) {
                QxConf::Trace(Trc(), 25, [] { return "Found noHARG, so setting the status flag to TRUE."; });
                header->SetEnabled();
                return;
            }
            if (IsGroupActiveHere(groups, group)) {
                header->SetEnabled();
                return;
            }
            header->SetDisabled();
        }
    } catch (const QxConf::ClusterException& e) {
        // No cluster, or a product query failed: the status stays as it is.
        QxConf::TraceMessage(Trc(), 18, QxMubMsg::Message_t(e.GetMessageList()));
    }
}

}  // namespace QxConfCluster
