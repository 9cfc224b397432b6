/*
 * Turns column reports into nodes, groups and addresses by taking words at fixed positions. The
 * constructor must fill the word tables and the local node name first, since the queries translate
 * status words by those tables and compare owners with that name. GetGroups goes through the
 * package list and calls GetNodes to turn an owner's name into a node, with a second, detailed
 * report for multi-node packages. GetGroupNodes and GetVirtualIP start from the package's
 * configuration instead. The functions in PrvOutput work on lines already read and run no command.
 */
#include "ClusterPrv.h"

#include "ClusterAdapterSupport.h"
#include "ClusterWords.h"

#include <QxConfCluster/ClusterAdapters.h>
#include <QxConfCluster/ClusterFiles.h>
#include <QxConfCluster/ClusterNodesImpl.h>
#include <QxConfCluster/ClusterResourceGroupImpl.h>
#include <QxConfCluster/ClusterResourceGroupsImpl.h>

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

namespace QxConfCluster {

using QxMubStr::String_t;
using Lines = std::vector<String_t>;
using RGState = ClusterResourceGroup::RGState;
using AdapterSupport::Block;
using AdapterSupport::Fail;
using AdapterSupport::LogTo;
using Words::Contains;
using Words::First;
using Words::Rest;
using Words::Trimmed;

namespace {

const QxMubTrc::TraceObj_t& Trc() { return QxConf::GetClusterTrace(); }

const String_t kView("/usr/sbin/prvview");
const String_t kGetConf("/usr/sbin/prvgetconf");
// The column header above each package of "prvview -v".
const char* const kPackageHeader = "PACKAGE        STATUS";

// Registers the creator during static initialisation, so the adapter can be made from its cluster
// type alone. The cast makes the base pointer the lambda's return type.
const ClusterAdapters::Registrar kRegister(Cluster::ClusterType::PRV,
                                           [] { return static_cast<ClusterImpl*>(new ClusterPrv); });

// Line n (counted from 1), or empty when the output is shorter.
String_t LineNo(const Lines& lines, std::size_t n) { return n <= lines.size() ? lines[n - 1] : String_t(""); }

// The part of the package list being read. It decides whether the owner column counts and how the
// local state is found.
enum class Section { Owned, Unowned, MultiNode };

}  // namespace

namespace PrvOutput {

bool IsAddressLine(const String_t& raw, String_t& address) {
    const String_t line = Trimmed(raw);
    const std::size_t eq = line.Find('=');
    if (Trimmed(line.Mid(0, eq)) != String_t("IP[0]")) return false;
    const std::string value = eq == String_t::npos ? std::string() : Trimmed(line.Mid(eq + 1)).Str();
    const std::size_t start = value.find_first_of("0123456789.");
    if (start == std::string::npos) {
        address = String_t("");
        return true;
    }
    const std::size_t end = value.find_first_not_of("0123456789.", start);
    address = String_t(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
    return true;
}

String_t AddressOfRunScript(const Lines& script) {
    String_t address("");
    // The first IP[0] line ends the search even when it holds no digits, so a later one is not
    // used.
    for (const String_t& line : script)
        if (IsAddressLine(line, address)) return address;
    return String_t("");
}

String_t RunScriptOf(const Lines& conf) {
    for (const String_t& raw : conf) {
        const String_t line = Trimmed(raw);
        // The whole first word must match, so a key such as RUN_SCRIPT_TIMEOUT is passed over.
        // From "RUN_SCRIPT /etc/pkg1/run.sh" the second word is the result.
        if (First(line) == String_t("RUN_SCRIPT")) return First(Rest(line));
    }
    return String_t("");
}

// Each package of the report starts with the column header, its own line
// follows; below it, every "NODE_NAME" header line is followed by one node.
Lines MultiNodeHosts(const Lines& view, const String_t& packageName) {
    Lines hosts;
    const std::size_t n = view.size();
    std::size_t i = 0;
    while (i < n) {
        if (!Contains(view[i], kPackageHeader)) {
            ++i;
            continue;
        }
        if (i + 1 >= n) break;
        if (First(Trimmed(view[i + 1])) != packageName) {
            i += 2;
            continue;
        }
        std::size_t k = i + 1;
        while (k < n && !Contains(view[k], kPackageHeader)) {
            // The check on the next line keeps a NODE_NAME at the end of a section from taking the
            // following package's header for a node. With "NODE_NAME STATUS", "node1 up",
            // "NODE_NAME STATUS", "node2 up" below the package's own line, the hosts are node1 and
            // node2.
            if (Contains(view[k], "NODE_NAME") && k + 1 < n && !Contains(view[k + 1], kPackageHeader)) {
                hosts.push_back(First(Trimmed(view[k + 1])));
                k += 2;
            } else {
                ++k;
            }
        }
        // The inner loop stopped at the next package header or at the end. The outer loop has to
        // see that header itself, so it is not stepped over; a second section of the same package
        // adds to the same list.
        i = k;
    }
    return hosts;
}

}  // namespace PrvOutput

ClusterPrv::ClusterPrv() : m_localNode("") {
    Block block("ClusterPrv::ClusterPrv()");
    try {
        m_commands[0] = Cmd::Product(kView).Text();
        m_commands[1] = Cmd::Product(kView).Text();
        m_commands[2] = Cmd::Product(kGetConf).Text();
        m_commands[3] = Cmd::Product(kGetConf).Text();
        // One word list for nodes, packages and the cluster alike.
        m_nodeStates = {{"unknown", ClusterNode::NodeState::Unknown}, {"up", ClusterNode::NodeState::Online},
                        {"down", ClusterNode::NodeState::Offline},    {"starting", ClusterNode::NodeState::Unknown},
                        {"halting", ClusterNode::NodeState::Unknown}, {"", ClusterNode::NodeState::Unknown}};
        // Starting and halting count as Unknown, so a package in transition is reported neither
        // online nor offline.
        m_groupStates = {{"unknown", RGState::Unknown},  {"up", RGState::Online},       {"down", RGState::Offline},
                         {"starting", RGState::Unknown}, {"halting", RGState::Unknown}, {"", RGState::Unknown}};
        m_clusterStates = {{"unknown", Cluster::ClusterState::Unknown}, {"up", Cluster::ClusterState::Up},
                           {"down", Cluster::ClusterState::Down},       {"starting", Cluster::ClusterState::Unknown},
                           {"halting", Cluster::ClusterState::Unknown}, {"", Cluster::ClusterState::Unknown}};

        m_localNode = AdapterSupport::ConfiguredLocalNode();
        // The host name is asked for only when no local node is configured. It must be spelled as
        // prvview prints nodes, because GetGroups and FindOnThisNode compare the two as they are.
        if (m_localNode.IsEmpty()) m_localNode = AdapterSupport::RunFirst(m_command, Cmd("/bin/hostname"));

        m_name = First(LineNo(View({"-l", "cluster"}), 3));
        m_type = Cluster::ClusterType::PRV;
        OpenRGStateMapping(String_t("PRV"));
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(234), e, LogTo::None);
    }
}

ClusterPrv::~ClusterPrv() = default;

Lines ClusterPrv::View(std::initializer_list<String_t> args) {
    return AdapterSupport::RunAll(m_command, Cmd::Product(kView, args));
}

Lines ClusterPrv::PackageConf(const String_t& packageName) {
    return AdapterSupport::RunAll(m_command, Cmd::Product(kGetConf, {"-p"}).Arg(packageName));
}

// The cluster's state is taken from this node's own entry: with "node1 up" on the third line, the
// second word "up" gives Up.
Cluster::ClusterState ClusterPrv::GetState() {
    Block block("ClusterPrv::GetState()");
    try {
        Cmd cmd = Cmd::Product(kView, {"-l", "node", "-n"}).Arg(m_localNode);
        const Lines lines = AdapterSupport::RunAll(m_command, cmd);
        return ClusterStateOf(First(Rest(Trimmed(LineNo(lines, 3)))));
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(236), e, LogTo::Application);
    }
}

ClusterNodes ClusterPrv::GetNodes() {
    Block block("ClusterPrv::GetNodes()");
    try {
        ClusterNodes nodes;
        const Lines lines = View({"-l", "node"});
        std::uint16_t id = 0;
        // Lines 1 and 2 are the report's heading.
        for (std::size_t i = 2; i < lines.size(); ++i) {
            const String_t line = Trimmed(lines[i]);
            // Blank lines use up no id: the ids number the nodes from 0 in report order, so they
            // can change when that order does.
            if (line.IsEmpty()) continue;
            const String_t name = First(line);
            QxConf::Trace(Trc(), 25, [&] { return "Getting info for node '" + name + "'."; });
            nodes.GetImpl()->Add(AdapterSupport::NewNode(name, id++, NodeStateOf(First(Rest(line)))));
            QxConf::Trace(Trc(), 25, [&] { return "Added node '" + name + "' to the list."; });
        }
        return nodes;
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(239), e, LogTo::Application);
    }
}

void ClusterPrv::FindOnThisNode(ClusterResourceGroup& group, const ClusterNodes& nodes) {
    QxConf::Trace(Trc(), 25, [] { return "Found MULTI_NODE_PACKAGE"; });
    for (const String_t& host : PrvOutput::MultiNodeHosts(View({"-v"}), group.GetName())) {
        if (host != m_localNode) continue;
        group.GetImpl()->SetLocalState(RGState::Online);
        group.GetImpl()->SetActiveNode(nodes[host]);
        return;
    }
}

ClusterResourceGroups ClusterPrv::GetGroups() {
    Block block("ClusterPrv::GetGroups()");
    try {
        ClusterResourceGroups groups;
        const Lines lines = View({"-l", "package"});
        QxConf::Trace(Trc(), 25, [] { return "Collected resource group list."; });
        // Rows before the first section heading count as owned packages. A heading switches the
        // section for the rows below it, while id goes on counting across the sections.
        Section section = Section::Owned;
        std::uint16_t id = 0;
        for (const String_t& raw : lines) {
            const String_t line = Trimmed(raw);
            if (line == String_t("MULTI_NODE_PACKAGES")) {
                section = Section::MultiNode;
                continue;
            }
            if (line == String_t("UNOWNED_PACKAGES")) {
                section = Section::Unowned;
                continue;
            }
            if (line.IsEmpty() || First(line) == String_t("PACKAGE")) continue;

            ClusterResourceGroup group = AdapterSupport::NewGroup(First(line), id++);
            ClusterResourceGroupImpl* g = group.GetImpl();
            g->SetState(GroupStateOf(First(Rest(line))));
            const ClusterNodes nodes = GetNodes();
            // The owner is what follows the first four columns: "pkg1 up running enabled node1"
            // gives "node1".
            const String_t node = Rest(Rest(Rest(Rest(line))));
            if (section == Section::MultiNode) {
                FindOnThisNode(group, nodes);
            } else {
                if (section == Section::Owned) {
                    // The lookup raises for an unknown name; catching that here keeps one such
                    // package from failing the whole list.
                    try {
                        g->SetActiveNode(nodes[node]);
                    } catch (const QxConf::ClusterNoNodeException&) {
                        // A package owned by a node the node list lacks: no active node.
                    }
                }
                // Ownership decides this, not the status word: a package owned by this node with
                // status "starting" has state Unknown but local state Online.
                const bool here = section == Section::Owned && node == m_localNode;
                g->SetLocalState(here ? RGState::Online : RGState::Offline);
            }
            groups.GetImpl()->Add(group);
        }
        return groups;
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(242), e, LogTo::Application);
    }
}

ClusterNodes ClusterPrv::GetGroupNodes(String_t packageName) {
    Block block("ClusterPrv::GetGroupNodes()");
    QxConf::Trace(Trc(), 25, [&] { return "Using group name: '" + packageName + "'."; });
    // A failing node list reaches the caller as its own error.
    const ClusterNodes all = GetNodes();
    try {
        ClusterNodes nodes;
        for (const String_t& raw : PackageConf(packageName)) {
            const String_t line = Trimmed(raw);
            if (First(line) != String_t("NODE_NAME")) continue;
            const String_t name = First(Rest(line));
            // A star stands for the whole cluster, so the full list is returned at once in place
            // of the names gathered so far.
            if (name == String_t("*")) return all;
            nodes.GetImpl()->Add(all[name]);
        }
        return nodes;
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(244) << packageName, e, LogTo::Application);
    }
}

String_t ClusterPrv::GetVirtualIP(String_t packageName) {
    Block block("ClusterPrv::GetVirtualIP()");
    const String_t script = PrvOutput::RunScriptOf(PackageConf(packageName));
    // Read up to the first "IP[0]" line only, and only from a regular file
    // of bounded size: the path is whatever the product printed.
    String_t address("");
    // The result is empty both when VisitLines returns false and when the IP[0] line has no
    // digits, so the caller cannot tell the two apart.
    if (!ClusterFiles::VisitLines(script, ClusterFiles::kMaxFileBytes,
                                  [&](const String_t& line) { return PrvOutput::IsAddressLine(line, address); }))
        return String_t("");
    return address;
}

}  // namespace QxConfCluster
