/*
 * Answers cluster queries by running ZebCluster commands and cutting their output apart, by colons
 * for members and by blanks for groups. The constructor sets the cluster name and the local node
 * name, and GetGroups needs the latter to tell local from remote groups. GetGroups and
 * GetGroupNodes call GetNodes first, then use its result to turn host names into nodes. Query
 * results are not kept in the adapter, so each call asks again.
 */
#include "ClusterZeb.h"

#include "ClusterAdapterSupport.h"
#include "ClusterWords.h"

#include <QxConfCluster/ClusterAdapters.h>
#include <QxConfCluster/ClusterNodesImpl.h>
#include <QxConfCluster/ClusterResourceGroupImpl.h>
#include <QxConfCluster/ClusterResourceGroupsImpl.h>
#include <QxConfCluster/ClusterUtil.h>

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
using Words::Trimmed;
using namespace ZebOutput;

namespace {

const QxMubTrc::TraceObj_t& Trc() { return QxConf::GetClusterTrace(); }

const String_t kGetInfo("/usr/sbin/zeb_get_info");
const String_t kStat("/usr/bin/zeb_stat");

// Constructing this object registers the factory for ZCR while the statics are initialised. The
// cast gives the lambda the base pointer as its return type.
const ClusterAdapters::Registrar kRegister(Cluster::ClusterType::ZCR,
                                           [] { return static_cast<ClusterImpl*>(new ClusterZeb); });

void TraceInfo(const QxMubMsg::Message_t& message) { QxConf::TraceMessage(Trc(), 25, message); }

Cmd GetInfo() { return Cmd::Product(kGetInfo, {"-raw"}); }

}  // namespace

namespace ZebOutput {

// Text without a colon comes back whole, so dropping past the end repeats the last field: "a:b"
// gives "b", and "b" gives "b" again. A loop over fields therefore cannot wait for an empty text.
String_t DropField(const String_t& current) {
    const std::size_t colon = current.Find(':');
    return Trimmed(colon == String_t::npos ? current : current.Mid(colon + 1));
}

String_t Field(const String_t& current) {
    if (current.IsNull()) return String_t("");
    return current.Mid(0, current.Find(':'));
}

// Unlike DropField this ends in an empty text after the last token, which is what stops the member
// loop in GetGroupNodes.
String_t DropToken(const String_t& current) { return Words::Rest(current); }

String_t Token(const String_t& current) { return Trimmed(Words::First(current)); }

}  // namespace ZebOutput

ClusterZeb::ClusterZeb() : m_localNode("") {
    Block block("ClusterZeb::ClusterZeb()");
    try {
        // The product directory is all the adapter keeps of its commands;
        // the scratch line holds it for the adapter's life.
        m_command = Cmd::Product(String_t("/usr/")).Text();
        m_type = Cluster::ClusterType::ZCR;
        // The name is the second colon field: "x:prod:y" drops to "prod:y", whose first field is
        // "prod".
        m_name = Field(DropField(ClusterUtil::GetOut(GetInfo())));
        m_localNode = AdapterSupport::ConfiguredLocalNode();
        // A configured name wins; the host is asked only when there is none. The command is a
        // plain Cmd, so no QX_SUDO words precede it.
        if (m_localNode.IsEmpty()) m_localNode = ClusterUtil::GetOut(Cmd("/sbin/hostname", {"-s"}));
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(328), e, LogTo::None, 28);
    }
}

ClusterZeb::~ClusterZeb() { Block block("ClusterZeb::~ClusterZeb()"); }

Cluster::ClusterState ClusterZeb::GetState() {
    Block block("ClusterZeb::GetState()");
    QxConf::Trace(Trc(), 25, [] { return "Retrieving cluster state."; });
    return Cluster::ClusterState::Up;
}

String_t ClusterZeb::GetVirtualIP(String_t /*rgName*/) {
    Block block("ClusterZeb::GetVirtualIP(String_t rgName)");
    return String_t("");
}

// Member lines: <kind>:<id>:<host name>:<4>:<5>:<state>...; the first line
// describes the cluster.
ClusterNodes ClusterZeb::GetNodes() {
    Block block("ClusterZeb::GetNodes()");
    try {
        TraceInfo(QxConf::InfoMsg(237));
        ClusterNodes nodes;
        const Lines lines = ClusterUtil::GetOutColl(GetInfo());
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (Words::IsBlank(lines[i])) continue;
            // For the line "m:3:hostA.lan:a:b:UP:z" this leaves "3:hostA.lan:a:b:UP:z", so the id
            // is 3, and the next drop puts the host name in front.
            String_t current = DropField(lines[i]);
            const auto id = static_cast<std::uint16_t>(Field(current).ToInt());
            current = DropField(current);
            // Stops at a dot or a colon, whichever comes first, so "hostA.lan:a:b" gives the short
            // name "hostA" and a name without a domain ends at its field.
            const std::size_t end = current.Str().find_first_of(".:");
            const String_t name = end == std::string::npos ? current : current.Mid(0, end);
            TraceInfo(QxConf::InfoMsg(223) << name);
            // Three drops pass the host name and fields 4 and 5, which puts the state in front:
            // "hostA.lan:a:b:UP:z" becomes "UP:z".
            for (int k = 0; k < 3; ++k) current = DropField(current);
            const String_t word = Field(current);
            const ClusterNode::NodeState state = word == String_t("UP")     ? ClusterNode::NodeState::Online
                                                 : word == String_t("DOWN") ? ClusterNode::NodeState::Offline
                                                                            : ClusterNode::NodeState::Unknown;
            nodes.GetImpl()->Add(AdapterSupport::NewNode(name, id, state));
        }
        return nodes;
    } catch (const QxMubMsg::Exception_t& e) {
        // No return follows, so Fail has to raise and must not come back. The same holds for the
        // other queries.
        Fail(QxConf::ErrorMsg(224), e, LogTo::None, 0);
    }
}

// Rows after two heading lines: <name> <type> <3> <state> <host>; only
// rows of type "application" are resource groups.
ClusterResourceGroups ClusterZeb::GetGroups() {
    Block block("ClusterZeb::GetGroups()");
    try {
        TraceInfo(QxConf::InfoMsg(330));
        TraceInfo(QxConf::InfoMsg(227) << m_localNode);
        ClusterResourceGroups groups;
        std::uint16_t id = 0;
        // Read once ahead of the rows and inside the try, so a failing member query also makes
        // this query fail.
        const ClusterNodes nodes = GetNodes();
        const Lines lines = ClusterUtil::GetOutColl(Cmd::Product(kStat, {"-t"}));
        for (std::size_t i = 2; i < lines.size(); ++i) {
            // Trimmed first, because a leading blank would make the first token empty and the row
            // would be skipped.
            String_t current = Trimmed(lines[i]);
            const String_t name = Token(current);
            if (name.IsEmpty()) continue;
            current = DropToken(current);
            if (Token(current) != String_t("application")) continue;
            TraceInfo(QxConf::InfoMsg(331) << name);
            // The id advances for application rows only, so ids run from 0 without gaps: an
            // application row, a row of another type and a second application row give 0 and 1.
            ClusterResourceGroup group = AdapterSupport::NewGroup(name, id++);
            ClusterResourceGroupImpl* g = group.GetImpl();
            // The type is still in front here, so two drops pass it and column 3: "application c
            // ONLINE hostA" becomes "ONLINE hostA". A state word other than ONLINE counts as
            // Offline.
            current = DropToken(DropToken(current));
            g->SetState(Token(current) == String_t("ONLINE") ? RGState::Online : RGState::Offline);
            current = DropToken(current);
            const String_t host = Token(current);
            try {
                g->SetActiveNode(nodes[host]);
            } catch (const QxConf::ClusterNoNodeException&) {
                // A host the member list lacks: the group has no active node.
            }
            // The local state follows the group only when its host is this node. A group ONLINE on
            // hostB, seen from hostA, has state Online and local state Offline.
            g->SetLocalState(host == m_localNode ? g->GetState() : RGState::Offline);
            groups.GetImpl()->Add(group);
        }
        return groups;
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(231), e, LogTo::None, 0);
    }
}

// "key=value" lines; a restricted group may run only on its
// HOSTING_MEMBERS, any other group on every member.
ClusterNodes ClusterZeb::GetGroupNodes(String_t groupName) {
    Block block("ClusterZeb::GetGroupNodes(QxMubStr::String_t groupName)");
    try {
        TraceInfo(QxConf::InfoMsg(233) << groupName);
        const ClusterNodes all = GetNodes();
        ClusterNodes nodes;
        const Lines lines = ClusterUtil::GetOutColl(Cmd::Product(kStat, {"-p"}).Arg(groupName));
        bool restricted = false;
        // A pass of its own over all lines, since the placement must be known before a
        // HOSTING_MEMBERS line is used, wherever the two stand. Apart from white space at the ends
        // the line must match exactly.
        for (const String_t& line : lines) restricted = restricted || Trimmed(line) == String_t("PLACEMENT=restricted");
        if (!restricted) return all;
        for (const String_t& raw : lines) {
            const String_t line = Trimmed(raw);
            const std::size_t eq = line.Find('=');
            // Without "=" the whole line is the key, so a bare HOSTING_MEMBERS line adds no
            // member.
            if (Trimmed(line.Mid(0, eq)) != String_t("HOSTING_MEMBERS")) continue;
            String_t members = eq == String_t::npos ? String_t("") : Trimmed(line.Mid(eq + 1));
            // Nodes are added in the order listed. Unlike GetGroups, nothing here passes over a
            // host the member list lacks: the lookup's exception ends the loop.
            for (; !members.IsEmpty(); members = DropToken(members)) nodes.GetImpl()->Add(all[Token(members)]);
        }
        return nodes;
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(332), e, LogTo::None, 0);
    }
}

}  // namespace QxConfCluster
