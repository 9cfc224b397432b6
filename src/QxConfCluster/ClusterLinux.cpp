/*
 * Reports a Red Hat cluster's state, nodes, services and addresses by running its tools and
 * parsing their text. Everything depends on the release number, which the constructor reads first:
 * it picks a family, and with it the tools, the layout to parse and the configuration file. The
 * RhasOutput functions parse plain lines or XML nodes and hold no state; the class runs the
 * commands and builds the collections. Tool output is fetched anew by each query, whereas the
 * configuration tree is loaded once and later answers for addresses on releases 4 and 5 and
 * failover domains on release 5.
 */
#include "ClusterLinux.h"

#include "ClusterAdapterSupport.h"
#include "ClusterWords.h"

#include <QxConfCluster/ClusterAdapters.h>
#include <QxConfCluster/ClusterFiles.h>
#include <QxConfCluster/ClusterNodesImpl.h>
#include <QxConfCluster/ClusterResourceGroupImpl.h>
#include <QxConfCluster/ClusterResourceGroupsImpl.h>
#include <QxConfCluster/ClusterUtil.h>

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/File_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/NumToStr.h>

#include <algorithm>
#include <limits>

namespace QxConfCluster {

using QxMubStr::String_t;
using Lines = std::vector<String_t>;
using RGState = ClusterResourceGroup::RGState;
using AdapterSupport::Block;
using Words::Contains;
using Words::First;
using Words::FindBlank;
using Words::Trimmed;
using Words::Word;

namespace {

const QxMubTrc::TraceObj_t& Trc() { return QxConf::GetClusterTrace(); }

const String_t kReleaseFile("/etc/redhat-release");
const String_t kClusterConf("/etc/cluster/cluster.conf");
const String_t kConfigTool("/usr/sbin/redhat-config-cluster-cmd");

const ClusterAdapters::Registrar kRegister(Cluster::ClusterType::RHAS,
                                           [] { return static_cast<ClusterImpl*>(new ClusterRhas); });

void TraceText(const String_t& text) {
    QxConf::Trace(Trc(), 25, [&] { return text; });
}

// Index of the first line at or after from that holds what; lines.size() when none.
std::size_t FindLine(const Lines& lines, const char* what, std::size_t from = 0) {
    // A search that starts at or past the end also gives lines.size(), so callers can use the
    // result directly as a loop bound.
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (Contains(lines[i], what)) return i;
    }
    return lines.size();
}

// Release 3 lays its sections out under headings indented by two blanks.
bool IsServiceHeading(const String_t& line) { return line.Mid(2, 9) == String_t("Service"); }

// An owner printed in parentheses, "(node2)", is used as node2.
String_t Unparenthesized(const String_t& owner) {
    // Mid's second argument is an end position: "(node2)" has 7 characters, so 1 to 6 leaves
    // node2.
    return owner.EndsWith(String_t(")")) ? owner.Mid(1, owner.Length() - 1) : owner;
}

// The value of the node's first attribute of that name; empty when none.
String_t AttributeOf(const XmlDataNode& node, const char* name) {
    const String_t* pairs = node.GetAttributes();
    for (int i = 0; pairs && i < node.GetNumAttributes(); ++i) {
        // Names and values alternate in one flat array: attribute i has its name at 2i and its
        // value at 2i + 1, so GetNumAttributes counts pairs, not strings.
        if (pairs[2 * i] == String_t(name)) return pairs[2 * i + 1];
    }
    return String_t("");
}

}  // namespace

namespace RhasOutput {

bool ReleaseOf(const String_t& text, std::uint32_t& release) {
    const std::size_t at = text.Find(String_t("release"));
    if (at == String_t::npos) return false;
    // "release 5.3 (Tikanga)": the number between the word and the first dot.
    const std::size_t start = at + 8;
    const std::string number = text.Mid(start, text.Find('.', start)).Str();
    std::uint64_t value = 0;
    // Only leading digits count, so "5 (x)" without a dot still gives 5. Text that does not start
    // with a digit gives 0, and the function still returns true.
    for (std::size_t i = 0; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
        // Clamping after each digit keeps value within 32 bits, so the next multiplication by ten
        // cannot overflow the 64-bit variable; an overlong number ends up as the 32-bit maximum.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(number[i] - '0'),
                                        std::numeric_limits<std::uint32_t>::max());
    }
    release = static_cast<std::uint32_t>(value);
    return true;
}

namespace {

// cluadmin's member block: from four lines below the first "=======" line
// to the next "======" line; empty without such a line.
std::pair<std::size_t, std::size_t> MemberBlock(const Lines& report) {
    const std::size_t heading = FindLine(report, "=======");
    if (heading == report.size()) return {0, 0};
    // The clamp keeps start inside the report when the output breaks off below the heading. With
    // the heading at index 2, members begin at index 6.
    const std::size_t start = std::min(heading + 4, report.size());
    return {start, FindLine(report, "======", start)};
}

}  // namespace

std::vector<Member> MembersBelowThree(const Lines& report) {
    std::vector<Member> members;
    const auto [start, end] = MemberBlock(report);
    for (std::size_t i = start; i < end; ++i) {
        const String_t line = Trimmed(report[i]);
        if (line.IsEmpty()) continue;
        TraceText("Getting info for node: '" + First(line) + "'.");
        // The second word decides: "node1 Up" is online, and a node with any other word there is
        // offline.
        members.push_back({First(line), Word(line, 2) == String_t("Up")});
    }
    return members;
}

// One member that is Up is enough. Reading the same block as MembersBelowThree keeps the cluster's
// state in step with its node list.
bool UpBelowThree(const Lines& report) {
    const auto [start, end] = MemberBlock(report);
    for (std::size_t i = start; i < end; ++i) {
        if (Word(Trimmed(report[i]), 2) == String_t("Up")) return true;
    }
    return false;
}

// Member lines below the first line of eighteen hyphens, up to an empty
// line: "  node1              Active     <-- You are here".
std::vector<Member> MembersOfThree(const Lines& report) {
    std::vector<Member> members;
    // Without the hyphen line FindLine gives report.size(), so the index starts beyond the end and
    // the list stays empty.
    for (std::size_t i = FindLine(report, "------------------") + 1; i < report.size(); ++i) {
        const String_t& line = report[i];
        if (Words::IsBlank(line)) break;
        // The name starts after a fixed indent of two characters and ends at the first blank
        // behind it.
        const String_t name = Trimmed(line.Mid(2, FindBlank(line, 2)));
        TraceText("Getting info for node: '" + name + "'.");
        // In an indented line the first blank is at position 0, so fromBlank is the whole trimmed
        // line and its second word is the state: "Active" for "  node1   Active".
        const std::size_t blank = FindBlank(line);
        const String_t fromBlank = blank == String_t::npos ? String_t("") : Trimmed(line.Mid(blank));
        members.push_back({name, Word(fromBlank, 2) == String_t("Active")});
    }
    return members;
}

bool UpOfThree(const Lines& report) {
    for (std::size_t i = FindLine(report, "------------------") + 1; i < report.size(); ++i) {
        // Unlike MembersOfThree, this loop passes over empty lines; the service heading has to end
        // it, or words of the service list could be taken for a member's state.
        if (IsServiceHeading(report[i])) break;
        const String_t word = Word(Trimmed(report[i]), 2);
        TraceText("Member state is set to:" + word);
        if (word == String_t("Active")) return true;
    }
    return false;
}

// Member lines from two lines below "Member Name", up to an empty line:
// " node1      1 Online, Local, rgmanager".
std::vector<Member> MembersOfFourFive(const Lines& report) {
    std::vector<Member> members;
    for (std::size_t i = FindLine(report, "Member Name") + 2; i < report.size(); ++i) {
        const String_t& line = report[i];
        if (Words::IsBlank(line)) break;
        const std::size_t start = line.Str().find_first_not_of(" \t");
        const String_t name = start == std::string::npos ? String_t("") : line.Mid(start, FindBlank(line, start));
        TraceText("Getting info for node:'" + name + "'.");
        // The status is a comma-separated list, so the word is looked for anywhere in the line
        // rather than at a fixed place.
        members.push_back({name, Contains(line, "Online")});
    }
    return members;
}

bool UpOfFourFive(const Lines& report) {
    for (std::size_t i = FindLine(report, "Member Name") + 2; i < report.size(); ++i) {
        // The member list ends where the service table begins; going on would read service lines
        // as member status.
        if (Contains(report[i], "Service Name")) break;
        if (Contains(report[i], "Online")) return true;
    }
    return false;
}

// Joins two outputs by name: services decides which groups exist and in what order, states adds
// the state and owner from the first matching line. A service without such a line is still
// returned, with found false, and GroupsOfReport then lists the group without setting its state,
// active node or local state.
std::vector<Service> ServicesBelowThree(const Lines& services, const Lines& states) {
    std::vector<Service> found;
    for (const String_t& raw : services) {
        const String_t name = Trimmed(raw);
        if (name.IsEmpty()) continue;
        TraceText("Getting info for cluster resource group '" + name + "'.");
        Service service{name, String_t(""), String_t(""), false};
        // The state list's first five lines are its heading.
        for (std::size_t i = 5; i < states.size(); ++i) {
            const String_t line = Trimmed(states[i]);
            if (First(line) != name) continue;
            service = {name, Word(line, 2), Word(line, 3), true};
            break;
        }
        found.push_back(service);
    }
    return found;
}

std::vector<Service> ServicesOfThree(const Lines& report) {
    std::vector<Service> found;
    std::size_t heading = 0;
    while (heading < report.size() && !IsServiceHeading(report[heading])) ++heading;
    // Skips the heading and the line below it. Without a heading the loop above ends at
    // report.size(), so nothing is read here.
    for (std::size_t i = heading + 2; i < report.size(); ++i) {
        const String_t line = Trimmed(report[i]);
        if (line.IsEmpty()) continue;
        TraceText("Getting info for cluster resource group '" + First(line) + "'.");
        found.push_back({First(line), Word(line, 2), Unparenthesized(Word(line, 3))});
    }
    return found;
}

std::vector<Service> ServicesOfFourFive(const Lines& report, bool releaseFive) {
    std::vector<Service> found;
    for (std::size_t i = FindLine(report, "Service Name") + 2; i < report.size(); ++i) {
        const String_t line = Trimmed(report[i]);
        if (line.IsEmpty()) continue;
        String_t name = First(line);
        // Release 5 prints "service:web" for the service web.
        const std::size_t colon = name.Find(':');
        if (releaseFive && colon != String_t::npos) name = Trimmed(name.Mid(colon + 1));
        // The owner comes before the state here, the reverse of release 3: on release 5,
        // "service:web node1 started" gives the name web, the state started and the owner node1.
        // Release 4 keeps the name as printed, even with a colon in it.
        Service service{name, Word(line, 3), Unparenthesized(Word(line, 2))};
        TraceText("Getting info for cluster resource group '" + name + "'.");
        TraceText("Resource group has state as:" + service.state);
        TraceText("Active node is " + service.owner);
        found.push_back(service);
    }
    return found;
}

// Searches depth first and returns the first element of that name that carries every given
// attribute pair; with no pairs the name alone decides. The pointer refers into the tree, so it
// must not outlive it.
const XmlDataNode* FindXmlNode(const XmlDataNode& start, const String_t& name,
                               const std::vector<std::pair<String_t, String_t>>& pairs) {
    if (start.GetName() == name) {
        for (const auto& [attribute, value] : pairs) {
            bool matched = false;
            const String_t* attributes = start.GetAttributes();
            for (int i = 0; attributes && i < start.GetNumAttributes() && !matched; ++i) {
                matched = attributes[2 * i] == attribute && attributes[2 * i + 1] == value;
            }
            // An element of the right name with other attributes ends this branch without a look
            // at its children; the loop one level up goes on with the next sibling.
            if (!matched) return nullptr;
        }
        return &start;
    }
    for (int i = 0; i < start.ChildrenCount(); ++i) {
        if (const XmlDataNode* found = FindXmlNode(start[i], name, pairs)) return found;
    }
    return nullptr;
}

}  // namespace RhasOutput

ClusterRhas::ClusterRhas() : m_toolDir(""), m_localNode("") {
    Block block("ClusterRhas::ClusterRhas()");
    try {
        // Has to come first, because GetFamily, Tool and GetClusterName all depend on the release.
        SetRHELVersion();
        String_t conf;
        switch (GetFamily()) {
            case Family::BelowThree:
                // Set before Tool is used, since Tool puts this directory in front of the program
                // name; the same order holds in the other cases.
                m_toolDir = String_t("/sbin/");
                m_commands[0] = Tool(0).Text();
                m_commands[2] = Tool(2).Text();
                m_name = AdapterSupport::RunFirst(m_command, Tool(0).Arg("name"));
                conf = String_t("/etc/cluster.conf");
                break;
            case Family::Three:
                m_toolDir = String_t("/usr/sbin/");
                m_commands[0] = Tool(0).Text();
                m_commands[1] = Tool(1).Text();
                m_name = GetClusterName();
                conf = String_t("/etc/cluster.xml");
                break;
            case Family::FourFive:
                m_toolDir = String_t("/usr/sbin/");
                m_commands[0] = Tool(0).Text();
                m_name = GetClusterName();
                conf = kClusterConf;
                break;
            // Reached when the release is unknown or above 5: neither tools nor a configuration
            // path are chosen.
            case Family::None:
                break;
        }
        if (!ClusterFiles::Exists(conf)) {
            AdapterSupport::FailUncatalogued("Cluster configuration file /etc/cluster/cluster.conf is not found.", 28);
        }
        // File_t is given the path already placed below the configured root, while Exists adds the
        // root itself.
        m_tree.Load(QxMubIo::File_t(String_t(ClusterFiles::PathOf(conf))));
        m_type = Cluster::ClusterType::RHAS;
        m_localNode = AdapterSupport::ConfiguredLocalNode();
        if (m_localNode.IsEmpty()) m_localNode = AdapterSupport::RunFirst(m_command, Cmd("/bin/uname", {"-n"}));
        OpenRGStateMapping(String_t("RHAS"));
    } catch (const QxMubMsg::Exception_t& e) {
        AdapterSupport::Fail(QxConf::ErrorMsg(218), e, AdapterSupport::LogTo::None, 28);
    }
}

ClusterRhas::~ClusterRhas() = default;

void ClusterRhas::SetRHELVersion() {
    Block block("ClusterRhas::SetRHELVersion()");
    const String_t path(ClusterFiles::PathOf(kReleaseFile));
    if (!ClusterFiles::Exists(kReleaseFile)) {
        QxConf::Raise<QxMubIo::FileNotFoundException_t>(QxConf::GetPolicyTrace(), QxConf::ErrorMsg(682) << path);
    }
    Lines lines;
    // A file that exists but cannot be read, or exceeds the size limit of ReadLines, gets a
    // different error from a missing one.
    if (!ClusterFiles::ReadLines(kReleaseFile, lines)) {
        QxConf::Raise<QxMubIo::IOException_t>(QxConf::GetPolicyTrace(), QxConf::ErrorMsg(19) << path);
    }
    String_t text("");
    for (const String_t& line : lines) text += line + String_t("\n");
    // Without the word "release" in the text m_release is not assigned and the flag is false,
    // which GetFamily turns into None.
    m_releaseSet = RhasOutput::ReleaseOf(text, m_release);
    QxConf::Trace(Trc(), 25, [&] {
        return "Linux version is:" + (m_releaseSet ? QxMubStr::NumToStr(m_release) : String_t("(none)"));
    });
}

ClusterRhas::Family ClusterRhas::GetFamily() const {
    // The flag is tested before the number, which means something only when the flag is set.
    // Releases 0 to 2 give BelowThree, 3 gives Three, 4 and 5 give FourFive.
    if (!m_releaseSet || m_release > 5) return Family::None;
    if (m_release < 3) return Family::BelowThree;
    return m_release == 3 ? Family::Three : Family::FourFive;
}

// The id selects a role whose program depends on the family. Below release 3, id 2 is cluadmin's
// service command and any other id its cluster command; otherwise id 1 is the configuration tool
// and any other id clustat.
Cmd ClusterRhas::Tool(int id) const {
    if (GetFamily() == Family::BelowThree) {
        return Cmd::Product(m_toolDir + String_t("cluadmin"), {"--", id == 2 ? "service" : "cluster"});
    }
    return Cmd::Product(m_toolDir + String_t(id == 1 ? "redhat-config-cluster-cmd" : "clustat"));
}

Lines ClusterRhas::Run(const Cmd& cmd) { return AdapterSupport::RunAll(m_command, cmd); }

String_t ClusterRhas::GetClusterName() {
    Block block("ClusterRhas::GetClusterName()");
    if (GetFamily() == Family::Three) {
        if (!ClusterFiles::Exists(kConfigTool)) {
            AdapterSupport::FailUncatalogued("Cluster CLI redhat-config-cluster-cmd not found.", 28);
        }
        for (const String_t& line : Run(Tool(1).Arg("--cluster"))) {
            // The first line containing "name" counts. The offset 7 skips the four letters and the
            // equals sign with a blank on either side.
            const std::size_t at = line.Find(String_t("name"));
            // "name = alpha"
            if (at != String_t::npos) return Trimmed(line.Mid(at + 7));
        }
        return String_t("");
    }
    const String_t tool(m_release == 4 ? "/sbin/cman_tool" : "/usr/sbin/cman_tool");
    if (!ClusterFiles::Exists(tool)) AdapterSupport::FailUncatalogued("Cluster CLI cman_tool not found.", 28);
    for (const String_t& line : Run(Cmd(tool, {"status"}))) {
        // Lower-casing serves only the search; the value is cut from the original line, so the
        // cluster name keeps its letter case. The offset 14 covers the 13 characters of the key
        // and one blank.
        const std::size_t at = line.ToLower().Find(String_t("cluster name:"));
        if (at != String_t::npos) return Trimmed(line.Mid(at + 14));
    }
    return String_t("");
}

String_t ClusterRhas::GetVirtualIP(String_t groupName) {
    Block block("ClusterRhas::GetVirtualIP()");
    switch (GetFamily()) {
        case Family::BelowThree:
            for (const String_t& raw : Run(Tool(2).Arg("show").Arg("config").Arg(groupName))) {
                const String_t line = Trimmed(raw);
                if (First(line) != String_t("IP")) continue;
                const std::size_t colon = line.Find(':');
                // Only the first colon separates, so colons inside the value survive; a line
                // without one is returned whole.
                return Trimmed(colon == String_t::npos ? line : line.Mid(colon + 1));
            }
            break;
        case Family::Three:
            TraceText(String_t("Linux version is 3"));
            for (const String_t& line :
                 Run(Tool(1).Arg(String_t("--service=") + groupName).Arg("--service_ipaddresses"))) {
                static const String_t key("ipaddress =");
                const std::size_t at = line.Find(key);
                // The extra 1 skips the blank after the equals sign.
                if (at != String_t::npos) return Trimmed(line.Mid(at + key.Length() + 1));
            }
            break;
        case Family::FourFive: {
            TraceText("Linux version is " + QxMubStr::NumToStr(m_release));
            // The file is only checked for presence; the address itself comes from the tree loaded
            // by the constructor, so later edits to the file are not seen.
            if (!ClusterFiles::Exists(kClusterConf)) {
                QxConf::Raise<QxMubIo::FileNotFoundException_t>(
                    QxConf::GetPolicyTrace(), QxConf::ErrorMsg(680) << String_t(ClusterFiles::PathOf(kClusterConf)));
            }
            const XmlDataNode* service =
                RhasOutput::FindXmlNode(m_tree[0], String_t("service"), {{String_t("name"), groupName}});
            // Only direct children of the service are examined, and the first ip element with a
            // non-empty ref answers. A group that is not in the tree, or has no such element, ends
            // in the empty string.
            for (int i = 0; service && i < service->ChildrenCount(); ++i) {
                const XmlDataNode& child = (*service)[i];
                if (child.GetName() != String_t("ip") || child.GetNumAttributes() == 0) continue;
                const String_t ref = AttributeOf(child, "ref");
                if (!ref.IsEmpty()) return ref;
            }
            break;
        }
        case Family::None:
            break;
    }
    return String_t("");
}

ClusterNodes ClusterRhas::GetGroupNodes(String_t groupName) {
    Block block("ClusterRhas::GetGroupNodes()");
    TraceText("Getting nodes for resource group '" + groupName + "'.");
    // The other families have no narrower answer and give all cluster nodes, without checking that
    // the group exists.
    if (GetFamily() != Family::FourFive) return GetNodes();
    const Lines lines = Run(Tool(0).Arg("-s").Arg(groupName));
    // Nothing, or the heading and its underline alone: the group is not there.
    if (lines.empty() || (lines.size() == 2 && Contains(lines[0], "Service Name"))) return ClusterNodes();
    const ClusterNodes all = GetNodes();
    // On release 4 an existing group is taken to have every cluster node.
    if (m_release != 5) return all;

    // Release 5: the members of the service's failover domain.
    const XmlDataNode& root = m_tree[0];
    const XmlDataNode* service = RhasOutput::FindXmlNode(root, String_t("service"), {{String_t("name"), groupName}});
    const String_t domainName = service ? AttributeOf(*service, "domain") : String_t("");
    const XmlDataNode* domain =
        domainName.IsEmpty()
            ? nullptr
            : RhasOutput::FindXmlNode(root, String_t("failoverdomain"), {{String_t("name"), domainName}});
    // Stays empty when the service is missing, names no domain, or names one that the tree does
    // not define.
    std::vector<String_t> members;
    for (int i = 0; domain && i < domain->ChildrenCount(); ++i) {
        const XmlDataNode& child = (*domain)[i];
        if (child.GetName() != String_t("failoverdomainnode")) continue;
        const String_t name = AttributeOf(child, "name");
        if (!name.IsEmpty()) members.push_back(name);
    }
    ClusterNodes nodes;
    for (int i = 0; i < all.Count(); ++i) {
        const ClusterNode node = all[i];
        // Walking all instead of members keeps the cluster's order and drops domain entries that
        // are no cluster nodes. With nodes n1, n2 and domain members n2, n3, the result is n2.
        if (std::find(members.begin(), members.end(), node.GetName()) != members.end()) nodes.GetImpl()->Add(node);
    }
    // An empty selection means that no usable domain was found, and the group then gets every node
    // instead of none.
    return nodes.Count() > 0 ? nodes : all;
}

Cluster::ClusterState ClusterRhas::GetState() {
    Block block("ClusterRhas::GetState()");
    try {
        return StateOfReport();
    } catch (const QxMubMsg::Exception_t& e) {
        AdapterSupport::Fail(QxConf::ErrorMsg(220), e, AdapterSupport::LogTo::None, 0);
    } catch (...) {
        // Exceptions of other kinds, such as those of the standard library, also reach the caller
        // as a ClusterException, but without their original text. GetNodes and GetGroups follow
        // the same pattern.
        throw QxConf::ClusterException(QxConf::ErrorMsg(221));
    }
}

ClusterNodes ClusterRhas::GetNodes() {
    Block block("ClusterRhas::GetNodes()");
    try {
        return NodesOfReport();
    } catch (const QxMubMsg::Exception_t& e) {
        AdapterSupport::Fail(QxConf::ErrorMsg(224), e, AdapterSupport::LogTo::None, 0);
    } catch (...) {
        throw QxConf::ClusterException(QxConf::ErrorMsg(225));
    }
}

ClusterResourceGroups ClusterRhas::GetGroups() {
    Block block("ClusterRhas::GetGroups()");
    try {
        return GroupsOfReport();
    } catch (const QxMubMsg::Exception_t& e) {
        AdapterSupport::Fail(QxConf::ErrorMsg(231), e, AdapterSupport::LogTo::None, 0);
    } catch (...) {
        throw QxConf::ClusterException(QxConf::ErrorMsg(232));
    }
}

Cluster::ClusterState ClusterRhas::StateOfReport() {
    bool up = false;
    switch (GetFamily()) {
        case Family::BelowThree:
            up = RhasOutput::UpBelowThree(Run(Tool(0).Arg("status")));
            break;
        case Family::Three:
            TraceText(String_t("Linux version is 3"));
            up = RhasOutput::UpOfThree(Run(Tool(0)));
            break;
        case Family::FourFive:
            TraceText("Linux version is " + QxMubStr::NumToStr(m_release));
            up = RhasOutput::UpOfFourFive(Run(Tool(0)));
            break;
        case Family::None:
            break;
    }
    // Down is also the answer when the report lacks the expected heading or the family is None,
    // because up then keeps its initial false.
    return up ? Cluster::ClusterState::Up : Cluster::ClusterState::Down;
}

ClusterNodes ClusterRhas::NodesOfReport() {
    std::vector<RhasOutput::Member> members;
    switch (GetFamily()) {
        case Family::BelowThree:
            members = RhasOutput::MembersBelowThree(Run(Tool(0).Arg("status")));
            break;
        case Family::Three:
            TraceText(String_t("Linux version is 3"));
            members = RhasOutput::MembersOfThree(Run(Tool(0)));
            break;
        case Family::FourFive:
            TraceText("Linux version is " + QxMubStr::NumToStr(m_release));
            members = RhasOutput::MembersOfFourFive(Run(Tool(0)));
            break;
        case Family::None:
            break;
    }
    ClusterNodes nodes;
    std::uint16_t id = 0;
    for (const RhasOutput::Member& member : members) {
        const auto state = member.online ? ClusterNode::NodeState::Online : ClusterNode::NodeState::Offline;
        // Ids number the members in report order from 0, and every member that is not online is
        // Offline; Unknown is not used here.
        nodes.GetImpl()->Add(AdapterSupport::NewNode(member.name, id++, state));
    }
    return nodes;
}

ClusterResourceGroups ClusterRhas::GroupsOfReport() {
    // A copy, so that shortening it for release 2 leaves m_localNode whole: "node1.example"
    // becomes "node1", which can then equal an owner printed by the tools.
    String_t localName = m_localNode;
    // Release 2 tools print short host names.
    if (m_releaseSet && m_release == 2) localName = localName.Mid(0, localName.Str().find_first_of(".\n"));
    TraceText("Local host name is: '" + localName + "'.");
    TraceText(String_t("Getting list of cluster services."));

    std::vector<RhasOutput::Service> services;
    switch (GetFamily()) {
        case Family::BelowThree: {
            const Lines list = Run(Tool(2).Arg("show").Arg("services"));
            TraceText(String_t("Getting list of cluster services states."));
            services = RhasOutput::ServicesBelowThree(list, Run(Tool(2).Arg("show").Arg("state")));
            break;
        }
        case Family::Three:
            TraceText(String_t("Linux version is 3+"));
            services = RhasOutput::ServicesOfThree(Run(Tool(0)));
            break;
        case Family::FourFive:
            TraceText("Linux version is " + QxMubStr::NumToStr(m_release));
            services = RhasOutput::ServicesOfFourFive(Run(Tool(0)), m_release == 5);
            break;
        case Family::None:
            break;
    }
    // Fetched once before the loop, so all owners are looked up in the same list; this runs the
    // status tool in addition to the commands above.
    const ClusterNodes nodes = GetNodes();

    ClusterResourceGroups groups;
    std::uint16_t id = 0;
    for (const RhasOutput::Service& service : services) {
        ClusterResourceGroup group = AdapterSupport::NewGroup(service.name, id++);
        if (service.found) {
            ClusterResourceGroupImpl* g = group.GetImpl();
            RGState state = service.state == String_t("started") ? RGState::Online : RGState::Offline;
            // An active mapping overrides the built-in reading, in which only the exact word
            // "started" means Online. The result also feeds the local state below.
            if (m_rgStateMapOn) state = MapRGState(service.state);
            g->SetState(state);
            try {
                g->SetActiveNode(nodes[service.owner]);
            } catch (const QxConf::ClusterNoNodeException&) {
                // An owner that is no member: the group has no active node.
            }
            // Any host but the owner reads Offline, whatever the group's own state: with owner n2,
            // a group that is Online in the cluster is Offline locally on n1.
            g->SetLocalState(service.owner == localName ? state : RGState::Offline);
        }
        TraceText("Adding group " + service.name);
        groups.GetImpl()->Add(group);
    }
    return groups;
}

}  // namespace QxConfCluster
