/*
 * Reports the state, nodes, resource groups and group addresses of a HACMP cluster by running its
 * command-line tools and cutting the values out of their text. The HacmpOutput functions only
 * parse lines; the class runs the commands, turns state words into enumeration values through
 * tables filled in the constructor, or through a configured mapping for groups, and builds the
 * collections. The name and the local node are kept from construction, but each query runs the
 * tools again, so two calls may see different cluster states.
 */
#include "ClusterHacmp.h"

#include "ClusterAdapterSupport.h"
#include "ClusterWords.h"

#include <QxConfCluster/ClusterAdapters.h>
#include <QxConfCluster/ClusterFiles.h>
#include <QxConfCluster/ClusterNodesImpl.h>
#include <QxConfCluster/ClusterResourceGroupImpl.h>
#include <QxConfCluster/ClusterResourceGroupsImpl.h>

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

namespace QxConfCluster {

using QxMubStr::String_t;
using Lines = std::vector<String_t>;
using RGState = ClusterResourceGroup::RGState;
using AdapterSupport::Block;
using AdapterSupport::Fail;
using AdapterSupport::LogTo;
using Words::Trimmed;

namespace {

const QxMubTrc::TraceObj_t& Trc() { return QxConf::GetClusterTrace(); }

const String_t kClstat("/usr/es/sbin/cluster/clstat");
const String_t kRGinfo("/usr/es/sbin/cluster/utilities/clRGinfo");
const String_t kGetIp("/usr/es/sbin/cluster/utilities/clgetip");

// Registers the factory during static initialization. The cast makes the base pointer the lambda's
// return type; whoever calls it receives a raw, newly allocated object.
const ClusterAdapters::Registrar kRegister(Cluster::ClusterType::HACMP,
                                           [] { return static_cast<ClusterImpl*>(new ClusterHacmp); });

// The text from start up to the first `until` of the line (or its end), trimmed.
String_t Between(const String_t& line, std::size_t start, const char* until) {
    // Mid takes an end position, not a length, so a missing delimiter (npos) keeps the rest of the
    // line.
    return Trimmed(line.Mid(start, line.Find(String_t(until))));
}

}  // namespace

namespace HacmpOutput {

String_t ClusterName(const Lines& status) {
    static const String_t key("Cluster: ");
    for (const String_t& line : status) {
        // The offset is the key's length, not the place where the key was found, so the trimmed
        // line has to begin with it: "Cluster: prod (12)" gives "prod".
        if (line.Find(key) != String_t::npos) return Between(Trimmed(line), key.Length(), "(");
    }
    return String_t("");
}

String_t StateWord(const Lines& status) {
    static const String_t key("State: ");
    for (const String_t& line : status) {
        QxConf::Trace(Trc(), 25, [&] { return "Output line: " + line; });
        if (line.Find(key) != String_t::npos) return Between(Trimmed(line), key.Length(), "Nodes");
    }
    return String_t("");
}

std::vector<NodeLine> NodeLines(const Lines& status) {
    static const String_t node("Node: ");
    static const String_t state("State: ");
    std::vector<NodeLine> nodes;
    for (const String_t& raw : status) {
        const String_t line = Trimmed(raw);
        const std::size_t at = line.Find(state);
        if (line.Find(node) == String_t::npos || at == String_t::npos) continue;
        // For "Node: n1 State: UP", at is 9, so the name is cut from 6 to 9 and the state from 16
        // onwards.
        nodes.push_back({Trimmed(line.Mid(node.Length(), at)), Trimmed(line.Mid(at + state.Length()))});
    }
    return nodes;
}

String_t ColonField(const String_t& line, int i) {
    if (line.IsNull()) return String_t("");
    std::size_t start = 0;
    // Each turn moves start past one colon: for "rg1:ONLINE:node1" and i = 2 it goes 0, 4, 11,
    // which leaves "node1".
    for (int k = 0; k < i; ++k) {
        const std::size_t colon = line.Find(':', start);
        if (colon == String_t::npos) return String_t("");
        start = colon + 1;
    }
    return line.Mid(start, line.Find(':', start));
}

}  // namespace HacmpOutput

ClusterHacmp::ClusterHacmp() : m_localNode("") {
    Block block("ClusterHacmp::ClusterHacmp()");
    try {
        m_commands[0] = Cmd::Product(kClstat).Text();
        m_commands[1] = Cmd::Product(kClstat).Text();
        m_commands[2] = Cmd::Product(kRGinfo).Text();
        m_commands[3] = Cmd::Product(kGetIp).Text();
        m_nodeStates = {{"UP", ClusterNode::NodeState::Online},
                        {"DOWN", ClusterNode::NodeState::Offline},
                        {"", ClusterNode::NodeState::Unknown}};
        // Used only while no group mapping is in force. A group on its way up or down counts as
        // Offline, and a word missing here comes out as Unknown.
        m_groupStates = {{"ONLINE", RGState::Online},     {"OFFLINE", RGState::Offline},
                         {"ACQUIRING", RGState::Offline}, {"RELEASING", RGState::Offline},
                         {"ERROR", RGState::Unknown},     {"UNKNOWN", RGState::Unknown},
                         {"", RGState::Unknown}};
        m_clusterStates = {{"unknown", Cluster::ClusterState::Unknown},
                           {"UP", Cluster::ClusterState::Up},
                           {"DOWN", Cluster::ClusterState::Down},
                           {"", Cluster::ClusterState::Unknown}};

        // The configured name wins; uname is asked only when there is none. GetGroups compares
        // this name with the listing to find the local state.
        m_localNode = AdapterSupport::ConfiguredLocalNode();
        if (m_localNode.IsEmpty()) m_localNode = AdapterSupport::RunFirst(m_command, Cmd("/bin/uname", {"-n"}));

        // Checked before Status() runs clstat, so that a missing tool is reported by its path.
        if (!ClusterFiles::Exists(kClstat)) {
            AdapterSupport::FailUncatalogued("Cluster CLI  /usr/es/sbin/cluster/clstat not found.");
        }
        m_name = HacmpOutput::ClusterName(Status());
        QxConf::Trace(Trc(), 25, [&] { return "Name of the cluster: " + m_name; });
        m_type = Cluster::ClusterType::HACMP;
        OpenRGStateMapping(String_t("HACMP"));
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(683), e, LogTo::None);
    }
}

ClusterHacmp::~ClusterHacmp() = default;

Lines ClusterHacmp::Status() { return AdapterSupport::RunAll(m_command, Cmd::Product(kClstat, {"-o"})); }

Lines ClusterHacmp::GroupListing() { return AdapterSupport::RunAll(m_command, Cmd::Product(kRGinfo, {"-s"})); }

ClusterNode ClusterHacmp::NodeNamed(const String_t& name) { return GetNodes()[name]; }

Cluster::ClusterState ClusterHacmp::GetState() {
    Block block("ClusterHacmp::GetState()");
    try {
        const String_t word = HacmpOutput::StateWord(Status());
        QxConf::Trace(Trc(), 25, [&] { return "State of the Cluster: " + word; });
        return ClusterStateOf(word);
    } catch (const QxMubMsg::Exception_t& e) {
        // Nothing is returned after Fail, so it has to leave by an exception; the other queries
        // rely on the same.
        Fail(QxConf::ErrorMsg(236), e, LogTo::Application);
    }
}

ClusterNodes ClusterHacmp::GetNodes() {
    Block block("ClusterHacmp::GetNodes()");
    try {
        ClusterNodes nodes;
        std::uint16_t id = 0;
        for (const HacmpOutput::NodeLine& line : HacmpOutput::NodeLines(Status())) {
            // Ids count the nodes in output order from 0, so they can change when the report's
            // order does.
            nodes.GetImpl()->Add(AdapterSupport::NewNode(line.name, id++, NodeStateOf(line.state)));
            QxConf::Trace(Trc(), 25, [&] { return "Added node " + line.name + " into the list."; });
        }
        return nodes;
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(684), e, LogTo::Application);
    }
}

// One listing line per group and node. Lines of one group that follow each
// other are merged: Online wins, Offline replaces Unknown, Unknown replaces
// nothing; the node of the last Online line is the active node.
ClusterResourceGroups ClusterHacmp::GetGroups() {
    // The group being built stays in group and is added only when the name changes or the listing
    // ends; first marks that none has been started. For rg1:OFFLINE:n1, rg1:ONLINE:n2,
    // rg2:OFFLINE:n1 the first line starts rg1, the second raises it to Online with active node
    // n2, and the third adds rg1 and starts rg2. Lines of one group separated by another group's
    // would give two entries.
    Block block("ClusterHacmp::GetGroups()");
    try {
        ClusterResourceGroups groups;
        ClusterResourceGroup group;
        bool first = true;
        std::uint16_t id = 0;
        for (const String_t& raw : GroupListing()) {
            const String_t line = Trimmed(raw);
            if (line.IsEmpty()) continue;
            const String_t name = Trimmed(HacmpOutput::ColonField(line, 0));
            const String_t word = Trimmed(HacmpOutput::ColonField(line, 1));
            const String_t nodeName = Trimmed(HacmpOutput::ColonField(line, 2));
            const RGState state = GroupStateOf(word);
            ClusterResourceGroupImpl* g = group.GetImpl();
            if (first || name != g->GetName()) {
                if (!first) groups.GetImpl()->Add(group);
                first = false;
                group = AdapterSupport::NewGroup(name, id++);
                g = group.GetImpl();
                g->SetState(state);
            } else if (g->GetState() != RGState::Online &&
                       (state == RGState::Online || state == RGState::Offline)) {
                g->SetState(state);
            }
            if (state == RGState::Online) {
                // Runs clstat again for each Online line; a node missing from that report ends the
                // whole query with an exception.
                g->SetActiveNode(NodeNamed(nodeName));
                QxConf::Trace(Trc(), 25, [&] {
                    return "Found an ONLINE state. So setting the Active Node to <" + nodeName + ">";
                });
            }
            // The local state comes from this node's own line, not from the merged state: a group
            // that is Online on n2 can be Offline locally on n1.
            if (nodeName == m_localNode) g->SetLocalState(state);
        }
        // No name change follows the last group, so it is added here; an empty listing adds
        // nothing.
        if (!first) groups.GetImpl()->Add(group);
        return groups;
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(685), e, LogTo::Application);
    }
}

ClusterNodes ClusterHacmp::GetGroupNodes(String_t groupName) {
    Block block("ClusterHacmp::GetGroupNodes()");
    // A failing node list reaches the caller as its own error.
    const ClusterNodes all = GetNodes();
    try {
        ClusterNodes nodes;
        for (const String_t& raw : GroupListing()) {
            const String_t line = Trimmed(raw);
            if (Trimmed(HacmpOutput::ColonField(line, 0)) != groupName) continue;
            const String_t nodeName = HacmpOutput::ColonField(line, 2);
            nodes.GetImpl()->Add(all[nodeName]);
            QxConf::Trace(Trc(), 25, [&] { return "Added the node: " + nodeName + " into the list of groupNodes."; });
        }
        return nodes;
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(686) << groupName, e, LogTo::Application);
    }
}

String_t ClusterHacmp::GetVirtualIP(String_t groupName) {
    Block block("ClusterHacmp::GetVirtualIP()");
    try {
        return AdapterSupport::RunFirst(m_command, Cmd::Product(kGetIp).Arg(groupName));
    } catch (const QxMubMsg::Exception_t& e) {
        QxConf::Trace(Trc(), 25, [&] {
            return "Skipping resource group '" + groupName + "' with no IP address. Ignoring exception: '" +
                   AdapterSupport::Formatted(e) + "'.";
        });
        return String_t("");
    }
}

}  // namespace QxConfCluster
