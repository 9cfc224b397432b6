/*
 * Helpers that adapters use around their commands: running one, turning a caught exception into a
 * ClusterException, and building node and group records. RunAll and RunFirst store the command
 * text before the run, so scratch holds it even when the run throws. Fail and FailUncatalogued do
 * not return, so control leaves the adapter there.
 */
#include "ClusterAdapterSupport.h"

#include "ClusterConfig.h"

#include <QxConfCluster/ClusterNodeImpl.h>
#include <QxConfCluster/ClusterResourceGroupImpl.h>
#include <QxConfCluster/ClusterUtil.h>

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/Log_t.h>

namespace QxConfCluster::AdapterSupport {

using QxMubStr::String_t;

Block::Block(const char* name, const char* file, int line)
    : BlockTrace_t(QxConf::GetClusterBlockTrace(), 9, String_t(name), file, line) {}

std::vector<String_t> RunAll(String_t& scratch, const Cmd& cmd) {
    scratch = cmd.Text();
    return ClusterUtil::GetOutColl(cmd);
}

String_t RunFirst(String_t& scratch, const Cmd& cmd) {
    scratch = cmd.Text();
    return ClusterUtil::GetOut(cmd);
}

void Fail(QxMubMsg::Message_t message, const QxMubMsg::Exception_t& caught, LogTo log, unsigned level) {
    // The details are added first, so that the trace, the log and the thrown exception all carry
    // the caught messages.
    message.AddDetails(caught.GetMessageList());
    if (level != 0) QxConf::TraceMessage(QxConf::GetClusterTrace(), level, message);
    // The log target does not affect the throw: MonitorMode outside the monitor mode writes
    // nothing, yet the exception still follows.
    if (log == LogTo::Application) {
        QxMubLog::Log(QxMubMsg::MessageList_t(message));
    } else if (log == LogTo::MonitorMode && ClusterUtil::IsMonitorMode()) {
        QxMubLog::GetApplicationLog().Write(message, 128);
    }
    throw QxConf::ClusterException(message);
}

void FailUncatalogued(const char* text, unsigned level) {
    QxConf::Raise<QxConf::ClusterException>(QxConf::GetClusterTrace(), QxMubMsg::CreateError_t(String_t(text)),
                                            level);
}

String_t ConfiguredLocalNode() { return ClusterConfig::Value("CLUSTER_LOCAL_NODENAME"); }

String_t Formatted(const QxMubMsg::Exception_t& caught) {
    return caught.GetMessageList().Format(QxMubMsg::FMT_TEXT | QxMubMsg::FMT_DETAILS);
}

ClusterNode NewNode(const String_t& name, std::uint16_t id, ClusterNode::NodeState state) {
    ClusterNode node;
    ClusterNodeImpl* impl = node.GetImpl();
    impl->SetName(name);
    impl->SetId(id);
    impl->SetState(state);
    return node;
}

ClusterResourceGroup NewGroup(const String_t& name, std::uint16_t id) {
    ClusterResourceGroup group;
    ClusterResourceGroupImpl* impl = group.GetImpl();
    impl->SetName(name);
    impl->SetId(id);
    // The two states are separate fields, so an adapter that later sets one of them leaves the
    // other Unknown.
    impl->SetState(ClusterResourceGroup::RGState::Unknown);
    impl->SetLocalState(ClusterResourceGroup::RGState::Unknown);
    return group;
}

}  // namespace QxConfCluster::AdapterSupport
