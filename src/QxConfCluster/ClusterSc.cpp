/*
 * Asks the cluster for one property per command and builds nodes, groups and addresses from the
 * answers. The constructor fills the tables that turn state words into states, which the queries
 * need. GetNodes and GetGroupNodes list names and have NodeRecord complete each one; GetGroups
 * adds the local state and lets FindActiveNode ask the group's nodes in turn until one has it
 * online. A failure of a query's own listing ends that query, whereas failed questions about a
 * single node, group or resource are caught, so the others are still reported.
 */
#include "ClusterSc.h"

#include "ClusterAdapterSupport.h"
#include "ClusterWords.h"

#include <QxConfCluster/ClusterAdapters.h>
#include <QxConfCluster/ClusterNodeImpl.h>
#include <QxConfCluster/ClusterNodesImpl.h>
#include <QxConfCluster/ClusterResourceGroupImpl.h>
#include <QxConfCluster/ClusterResourceGroupsImpl.h>
#include <QxConfCluster/ClusterUtil.h>

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/Log_t.h>
#include <QxMub/NumToStr.h>

namespace QxConfCluster {

using QxMubStr::String_t;
using Lines = std::vector<String_t>;
using RGState = ClusterResourceGroup::RGState;
using AdapterSupport::Block;
using AdapterSupport::Fail;
using AdapterSupport::LogTo;
using AdapterSupport::RunAll;
using AdapterSupport::RunFirst;

namespace {

const QxMubTrc::TraceObj_t& Trc() { return QxConf::GetClusterTrace(); }

const String_t kClusterGet("/usr/cluster/bin/scha_cluster_get");
const String_t kGroupGet("/usr/cluster/bin/scha_resourcegroup_get");
const String_t kResourceGet("/usr/cluster/bin/scha_resource_get");

const ClusterAdapters::Registrar kRegister(Cluster::ClusterType::SC,
                                           [] { return static_cast<ClusterImpl*>(new ClusterSc); });

}  // namespace

ClusterSc::ClusterSc() : m_localNode("") {
    Block block("ClusterSc::ClusterSc()");
    try {
        m_commands[0] = Cmd::Product(kClusterGet).Text();
        m_commands[1] = Cmd::Product(kClusterGet).Text();
        m_commands[2] = Cmd::Product(kGroupGet).Text();
        m_commands[3] = Cmd::Product(kResourceGet).Text();
        m_nodeStates = {{"UNKNOWN", ClusterNode::NodeState::Unknown},
                        {"UP", ClusterNode::NodeState::Online},
                        {"DOWN", ClusterNode::NodeState::Offline},
                        {"", ClusterNode::NodeState::Unknown}};
        m_clusterStates = {{"UNKNOWN", Cluster::ClusterState::Unknown},
                           {"UP", Cluster::ClusterState::Up},
                           {"DOWN", Cluster::ClusterState::Down},
                           {"", Cluster::ClusterState::Unknown}};
        // Only ONLINE and OFFLINE are definite. Pending and failed states become Unknown, so
        // FindActiveNode does not take a node with PENDING_ONLINE for the active one.
        m_groupStates = {{"UNMANAGED", RGState::Unknown},      {"ONLINE", RGState::Online},
                         {"OFFLINE", RGState::Offline},        {"PENDING_ONLINE", RGState::Unknown},
                         {"PENDING_OFFLINE", RGState::Unknown}, {"ERROR_STOP_FAILED", RGState::Unknown},
                         {"", RGState::Unknown}};

        m_localNode = AdapterSupport::ConfiguredLocalNode();
        // A configured name takes precedence; uname runs only when there is none.
        if (m_localNode.IsEmpty()) m_localNode = RunFirst(m_command, Cmd("/bin/uname", {"-n"}));

        m_name = RunFirst(m_command, Cmd::Product(kClusterGet, {"-O", "CLUSTERNAME"}));
        m_type = Cluster::ClusterType::SC;
        OpenRGStateMapping(String_t("SC"));
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(310), e, LogTo::None);
    }
}

ClusterSc::~ClusterSc() = default;

// The cluster is judged by this node's own state: "UP" for the local node gives Up, whatever state
// the other nodes are in.
Cluster::ClusterState ClusterSc::GetState() {
    Block block("ClusterSc::GetState()");
    try {
        return ClusterStateOf(RunFirst(m_command, Cmd::Product(kClusterGet, {"-O", "NODESTATE_LOCAL"})));
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(236), e, LogTo::Application);
    }
}

// Builds a node from two questions, the id first. The record is returned even when one of them
// fails; onFailure only decides how that is reported, so both callers keep the node in their list.
ClusterNode ClusterSc::NodeRecord(const String_t& name,
                                  const std::function<void(const QxMubMsg::Exception_t&)>& onFailure) {
    ClusterNode node = AdapterSupport::NewNode(name, 0, ClusterNode::NodeState::Unknown);
    try {
        const String_t id = RunFirst(m_command, Cmd::Product(kClusterGet, {"-O", "NODEID_NODENAME"}).Arg(name));
        node.GetImpl()->SetId(static_cast<std::uint16_t>(id.ToInt()));
        // A failed id query skips this one and leaves id 0 and state Unknown. If only this one
        // fails the id is kept, for example id 2 with state Unknown.
        const String_t state = RunFirst(m_command, Cmd::Product(kClusterGet, {"-O", "NODESTATE_NODE"}).Arg(name));
        node.GetImpl()->SetState(NodeStateOf(state));
    } catch (const QxMubMsg::Exception_t& e) {
        onFailure(e);
    }
    return node;
}

ClusterNodes ClusterSc::GetNodes() {
    Block block("ClusterSc::GetNodes()");
    try {
        ClusterNodes nodes;
        for (const String_t& name : RunAll(m_command, Cmd::Product(kClusterGet, {"-O", "ALL_NODENAMES"}))) {
            if (Words::IsBlank(name)) continue;
            // Missing details are only traced here, while GetGroupNodes reports the same failure
            // as a warning.
            nodes.GetImpl()->Add(NodeRecord(name, [](const QxMubMsg::Exception_t& e) {
                QxConf::Trace(Trc(), 25, [&] {
                    return "Ignoring exception. Could not determine node ID or state. '" +
                           AdapterSupport::Formatted(e) + "'.";
                });
            }));
        }
        return nodes;
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(314), e, LogTo::Application);
    }
}

ClusterNodes ClusterSc::GetGroupNodes(String_t groupName) {
    Block block("ClusterSc::GetGroupNodes()");
    QxConf::Trace(Trc(), 25, [&] { return "Retrieving resource group nodes for group '" + groupName + "'."; });
    try {
        ClusterNodes nodes;
        for (const String_t& name : RunAll(m_command, Cmd::Product(kGroupGet, {"-O", "NODELIST", "-G"}).Arg(groupName))) {
            if (Words::IsBlank(name)) continue;
            nodes.GetImpl()->Add(NodeRecord(name, [](const QxMubMsg::Exception_t& e) {
                QxMubMsg::Message_t warning = QxConf::WarnMsg(621);
                warning.AddDetails(e.GetMessageList());
                QxConf::TraceMessage(Trc(), 18, warning);
                // The warning is traced in either mode but reaches the application log only in
                // monitor mode.
                if (ClusterUtil::IsMonitorMode()) QxMubLog::GetApplicationLog().Write(warning, 128);
            }));
        }
        return nodes;
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(327) << groupName, e, LogTo::MonitorMode);
    }
}

// Asks without naming a node, so the answer is for the node the command runs on. A failure gives
// Unknown instead of an exception, which lets GetGroups go on with the other groups.
RGState ClusterSc::LocalStateOf(const String_t& groupName) {
    try {
        return GroupStateOf(RunFirst(m_command, Cmd::Product(kGroupGet, {"-O", "RG_STATE", "-G"}).Arg(groupName)));
    } catch (const QxMubMsg::Exception_t& e) {
        QxConf::Trace(Trc(), 18, [&] { return "Ignoring exception: '" + AdapterSupport::Formatted(e) + "'."; });
        return RGState::Unknown;
    }
}

// Asks node by node and stops at the first one where the group is online. If there is none, the
// group keeps the result for the last node: OFFLINE on node1 and then on node2 gives Offline with
// no active node.
void ClusterSc::FindActiveNode(ClusterResourceGroup& group) {
    ClusterResourceGroupImpl* g = group.GetImpl();
    const String_t groupName = g->GetName();
    ClusterNodes nodes;
    try {
        nodes = GetGroupNodes(groupName);
    } catch (const QxMubMsg::Exception_t&) {
        // Reported by GetGroupNodes; the group is listed with what it has.
        return;
    }
    for (int i = 0; i < nodes.Count(); ++i) {
        const ClusterNode node = nodes[i];
        // Reset before each question, so that a failed one does not leave the answer of the node
        // before it. With OFFLINE on node1 and a failure on node2, the state ends as Unknown.
        g->SetState(RGState::Unknown);
        g->SetActiveNode(ClusterNode());
        try {
            Cmd cmd = Cmd::Product(kGroupGet, {"-O", "RG_STATE_NODE", "-G"}).Arg(groupName).Arg(node.GetName());
            g->SetState(GroupStateOf(RunFirst(m_command, cmd)));
            if (g->GetState() == RGState::Online) {
                g->SetActiveNode(node);
                QxConf::Trace(Trc(), 25, [&] {
                    return "Active node of group '" + groupName + "' is '" + node.GetName() + "'.";
                });
                return;
            }
            QxConf::Trace(Trc(), 25, [&] {
                return "Group '" + groupName + "' is not online on node '" + node.GetName() + "'.";
            });
        } catch (const QxMubMsg::Exception_t& e) {
            // A node that cannot be asked does not end the search, since a later one may have the
            // group online.
            QxConf::Trace(Trc(), 25, [&] {
                return "Skipping resource group with state Offline. Ignoring exception: '" +
                       AdapterSupport::Formatted(e) + "'.";
            });
        }
    }
}

ClusterResourceGroups ClusterSc::GetGroups() {
    Block block("ClusterSc::GetGroups()");
    try {
        ClusterResourceGroups groups;
        const Lines names = RunAll(m_command, Cmd::Product(kClusterGet, {"-O", "ALL_RESOURCEGROUPS"}));
        QxConf::Trace(Trc(), 25, [] { return "Collected resource group list."; });
        std::uint16_t id = 0;
        for (const String_t& name : names) {
            // Blank lines use up no id: with a blank line between "rg1" and "rg2", they get 0 and
            // 1.
            if (Words::IsBlank(name)) continue;
            ClusterResourceGroup group = AdapterSupport::NewGroup(name, id++);
            QxConf::Trace(Trc(), 25, [&] { return "Getting local state of resource group '" + name + "'."; });
            group.GetImpl()->SetLocalState(LocalStateOf(name));
            QxConf::Trace(Trc(), 25, [&] {
                return "The local state of group '" + name + "' is '" +
                       QxMubStr::NumToStr(static_cast<std::int32_t>(group.GetLocalState())) + "'.";
            });
            // For a group with 3 nodes this runs up to 10 commands: one for the node list, two per
            // node in NodeRecord and one state question per node.
            FindActiveNode(group);
            groups.GetImpl()->Add(group);
        }
        return groups;
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(323), e, LogTo::Application);
    }
}

// Gives the first host name of the first logical host name resource that lists one, as the cluster
// prints it and without resolving it to a number.
String_t ClusterSc::GetVirtualIP(String_t groupName) {
    Block block("ClusterSc::GetVirtualIP()");
    // A group whose resources cannot be listed fails the query.
    const Lines resources = RunAll(m_command, Cmd::Product(kGroupGet, {"-O", "RESOURCE_LIST", "-G"}).Arg(groupName));
    for (const String_t& resource : resources) {
        // Each resource has its own try, so one whose query fails is skipped and the next one is
        // asked.
        try {
            Cmd test = Cmd::Product(kResourceGet, {"-O", "IS_LOGICAL_HOSTNAME", "-R"}).Arg(resource);
            if (RunFirst(m_command, test) != String_t("TRUE")) continue;
            QxConf::Trace(Trc(), 25, [&] { return "Resource '" + resource + "' is a logical host name resource."; });
            Cmd hosts = Cmd::Product(kResourceGet, {"-O", "EXTENSION", "-R"}).Arg(resource).Arg("HostnameList");
            const Lines lines = RunAll(m_command, hosts);
            // The first line is the property's type; the names follow.
            if (lines.size() < 2) continue;
            QxConf::Trace(Trc(), 25, [&] {
                return "Virtual IP address for group '" + groupName + "' is '" + lines[1] + "'.";
            });
            // With a type line followed by "host1" and "host2", the result is "host1"; further
            // names of the resource are not used.
            return lines[1];
        } catch (const QxMubMsg::Exception_t& e) {
            QxConf::Trace(Trc(), 25, [&] {
                return "Skipping resource with no IP address. Ignoring exception: '" + AdapterSupport::Formatted(e) +
                       "'.";
            });
        }
    }
    // Reached when no resource gave a name, which counts as an answer and not as a failure.
    return String_t("");
}

}  // namespace QxConfCluster
