/*
 * Answers the cluster queries for VERITAS Cluster Server on Windows by running its programs
 * haclus, hasys, hagrp and hares and translating the words they print. The constructor must come
 * through first: it finds the programs through the registry, fills the word tables and learns the
 * local system's name, which later state queries use. Queries then go through FirstLine or
 * AllLines to ClusterUtil. GetGroups builds on GetGroupNodes, which in turn builds on GetNodes.
 * Single queries that fail are often traced and skipped, while failures of a whole step are
 * reported through Fail or passed on to the caller.
 */
#include "ClusterVcs.h"

#include "ClusterAdapterSupport.h"
#include "ClusterWords.h"

#include <QxConfCluster/ClusterAdapters.h>
#include <QxConfCluster/ClusterNodeImpl.h>
#include <QxConfCluster/ClusterNodesImpl.h>
#include <QxConfCluster/ClusterResourceGroupImpl.h>
#include <QxConfCluster/ClusterResourceGroupsImpl.h>
#include <QxConfCluster/ClusterUtil.h>

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/Log_t.h>
#include <QxWin/AutoWin32RegKeyHandle_t.h>
#include <QxWin/Registry.h>

#include <algorithm>
#include <cstdlib>

namespace QxConfCluster {

using QxMubStr::String_t;
using RGState = ClusterResourceGroup::RGState;
using NodeState = ClusterNode::NodeState;
using AdapterSupport::Block;
using AdapterSupport::Fail;
using AdapterSupport::Formatted;
using AdapterSupport::LogTo;
using Words::Trimmed;

namespace {

// Registers a factory while the library is loaded. An adapter object, with its registry access and
// commands, comes into being when the factory is called.
const ClusterAdapters::Registrar kRegister(Cluster::ClusterType::VCS,
                                           [] { return static_cast<ClusterImpl*>(new ClusterVcs); });

const QxMubTrc::TraceObj_t& Trc() { return QxConf::GetClusterTrace(); }

// A registry failure: an error without catalog number with the code,
// traced first at detail level when there is a detail text.
[[noreturn]] void RegistryFailure(const char* detail, const char* text, QxWin::LONG code) {
    if (detail) QxConf::Trace(Trc(), 25, [&] { return String_t(detail); });
    QxMubMsg::CreateError_t message{String_t(text)};
    message << code;
    throw QxConf::ClusterException(message);
}

// "HomeDirectory" of HKEY_LOCAL_MACHINE "SOFTWARE\VERITAS\VCS\Base"; the key
// is closed again whatever happens.
String_t ReadHomeDirectory() {
    QxMubPtr::AutoWin32RegKeyHandle_t key;
    const QxWin::LONG opened = QxWin::RegOpenKeyExA(QxWin::HKEY_LOCAL_MACHINE, "SOFTWARE\\VERITAS\\VCS\\Base", 0,
                                                    QxWin::KEY_QUERY_VALUE, key.Receive());
    if (opened != QxWin::ERROR_SUCCESS) {
        RegistryFailure("Error Opening registry entry for VCS\\Base",
                        "Error Opening registry entry for VCS\\Base. Windows error '%1'", opened);
    }
    QxWin::DWORD type = 0;
    QxWin::DWORD size = 0;
    // Called without a buffer, the function reports the size needed and reads no data.
    const QxWin::LONG sized = QxWin::RegQueryValueExA(key.Get(), "HomeDirectory", nullptr, &type, nullptr, &size);
    if (sized != QxWin::ERROR_SUCCESS && sized != QxWin::ERROR_MORE_DATA) {
        RegistryFailure("Registry entry for VCS\\Base\\HomeDirectory NOT exists",
                        "VCS\\Base\\HomeDirectory NOT exists. Windows error '%1'", sized);
    }
    // A value without even its terminating NUL names no directory.
    if (size == 0) return String_t("");
    std::vector<QxWin::BYTE> bytes(size);
    // Here size goes in as the capacity of the buffer. A value that has grown since the first call
    // does not fit and ends as a read error.
    const QxWin::LONG read = QxWin::RegQueryValueExA(key.Get(), "HomeDirectory", nullptr, &type, bytes.data(), &size);
    if (read != QxWin::ERROR_SUCCESS) {
        RegistryFailure(nullptr, "Registry VCS\\Base\\HomeDirectory value read error. Windows error '%1'", read);
    }
    // The registry does not guarantee that a stored string ends in NUL. Forcing the last byte to
    // zero keeps the conversion below inside the buffer.
    bytes.back() = 0;
    return String_t(reinterpret_cast<const char*>(bytes.data()));
}

// The host-name program of Windows, below SystemRoot.
String_t HostNameProgram() {
    const char* root = std::getenv("SystemRoot");
    return String_t(root ? root : "") + String_t("\\system32\\hostname.exe");
}

// The mapping's words hold "_" where the output has "|".
String_t MappingWord(const String_t& word) {
    std::string text = word.IsNull() ? std::string() : word.Str();
    // "|ONLINE|" becomes "_ONLINE_"; a word without a bar stays as it is.
    std::replace(text.begin(), text.end(), '|', '_');
    return String_t(text);
}

}  // namespace

ClusterVcs::ClusterVcs() : m_prefix(""), m_localNode("") {
    Block block("ClusterVcs::ClusterVcs()");
    try {
        // The opening quote is put here and the closing one with each program name, so an entry is
        // one complete quoted path, which also holds when the directory contains blanks. FirstLine
        // needs these entries, so they are set before the first query.
        m_prefix = String_t("\"") + ReadHomeDirectory() + String_t("\\bin\\");
        m_commands[Haclus] = m_prefix + String_t("haclus.exe\"");
        m_commands[Hasys] = m_prefix + String_t("hasys.exe\"");
        m_commands[Hagrp] = m_prefix + String_t("hagrp.exe\"");
        m_commands[Hares] = m_prefix + String_t("hares.exe\"");
        m_nodeStates = {{String_t("UNKNOWN"), NodeState::Unknown},
                        {String_t("RUNNING"), NodeState::Online},
                        {String_t("NOT_RUNNING"), NodeState::Offline},
                        {String_t("EXITED"), NodeState::Offline},
                        {String_t(""), NodeState::Offline}};
        // Holds the states both with and without the surrounding bars. A partially online group
        // counts as Unknown here and not as Online.
        m_groupStates = {{String_t("|PARTIAL|"), RGState::Unknown}, {String_t("|UNKNOWN|"), RGState::Unknown},
                         {String_t("|ONLINE|"), RGState::Online},   {String_t("|OFFLINE|"), RGState::Offline},
                         {String_t("ONLINE"), RGState::Online},     {String_t("OFFLINE"), RGState::Offline},
                         {String_t(""), RGState::Unknown}};
        m_clusterStates = {{String_t("UNKNOWN"), Cluster::ClusterState::Unknown},
                           {String_t("RUNNING"), Cluster::ClusterState::Up},
                           {String_t("NOT_RUNNING"), Cluster::ClusterState::Down},
                           {String_t(""), Cluster::ClusterState::Unknown}};
        // A configured name wins; the host name program runs just when there is none. The name
        // must match what the cluster calls this system, because it is passed to hasys and hagrp
        // as the system to ask about.
        m_localNode = AdapterSupport::ConfiguredLocalNode();
        if (m_localNode.IsEmpty()) {
            const String_t program = HostNameProgram();
            m_localNode = FirstLine(Cmd(program), program);
        }
        QxConf::Trace(Trc(), 25, [&] { return "The name of the local system is " + m_localNode; });
        // The first query of a cluster program. When it fails, the whole construction fails with
        // 336, so no adapter exists for a cluster that does not answer.
        m_name = FirstLine(Haclus, {String_t("-value"), String_t("ClusterName")});
        m_type = Cluster::ClusterType::VCS;
        OpenRGStateMapping(String_t("VCS"));
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(336), e, LogTo::None);
    }
}

ClusterVcs::~ClusterVcs() { Block block("ClusterVcs::~ClusterVcs()"); }

Cmd ClusterVcs::Command(Program program, std::initializer_list<String_t> args) const {
    // The table holds the program path in double quotes, as a Windows
    // command line needs it; as an argument vector element it goes without.
    const String_t& entry = m_commands.at(program);
    Cmd cmd(entry.Mid(1, entry.Length() - 1));
    // Each argument becomes an element of its own, so a group name with a blank in it is not
    // split.
    for (const String_t& arg : args) cmd.Arg(arg);
    return cmd;
}

String_t ClusterVcs::FirstLine(const Cmd& cmd, const String_t& commandLine) {
    // Stored before the run, so that after a failure it still names the command that was tried.
    m_command = commandLine;
    return ClusterUtil::GetOut(cmd);
}

namespace {

String_t CommandLine(const String_t& entry, std::initializer_list<String_t> args) {
    String_t line = entry;
    // Builds the readable form for m_command. The program is started from the separate argument
    // vector that Command makes, not from this text.
    for (const String_t& arg : args) line += String_t(" ") + arg;
    return line;
}

}  // namespace

String_t ClusterVcs::FirstLine(Program program, std::initializer_list<String_t> args) {
    return FirstLine(Command(program, args), CommandLine(m_commands.at(program), args));
}

std::vector<String_t> ClusterVcs::AllLines(Program program, std::initializer_list<String_t> args) {
    m_command = CommandLine(m_commands.at(program), args);
    return ClusterUtil::GetOutColl(Command(program, args));
}

// With the mapping on, the word is looked up in the form with underscores: "|OFFLINE|" is passed
// on as "_OFFLINE_".
RGState ClusterVcs::GroupState(const String_t& word) { return GroupStateOf(m_rgStateMapOn ? MappingWord(word) : word); }

RGState ClusterVcs::StateOn(const String_t& group, const String_t& system) {
    return GroupState(FirstLine(Hagrp, {String_t("-state"), group, String_t("-sys"), system}));
}

Cluster::ClusterState ClusterVcs::GetState() {
    Block block("ClusterVcs::GetState()");
    try {
        // The cluster's state is taken from the local system: the word that hasys prints for this
        // node is translated with the cluster states, not with the node states.
        return ClusterStateOf(FirstLine(Hasys, {String_t("-state"), m_localNode}));
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(236), e, LogTo::Application);
    }
}

ClusterNodes ClusterVcs::GetNodes() {
    Block block("ClusterVcs::GetNodes()");
    try {
        ClusterNodes nodes;
        for (const String_t& line : AllLines(Hasys, {String_t("-list")})) {
            // A line with nothing on it names no system.
            if (Trimmed(line).IsEmpty()) continue;
            // A global cluster lists its systems as cluster:system.
            const std::size_t colon = line.Find(':');
            // "east:sysa" gives "sysa". The later queries and the lookup by name in GetGroupNodes
            // use this short form.
            const String_t name = colon == String_t::npos ? line : Trimmed(line.Mid(colon + 1));
            // The id starts as 0xFFFF, which is -1 in 16 bits, and keeps that value when the id
            // query below fails.
            ClusterNode node = AdapterSupport::NewNode(name, 0xFFFF, NodeState::Unknown);
            try {
                const String_t id = FirstLine(Hasys, {String_t("-value"), name, String_t("NodeId")});
                node.GetImpl()->SetId(static_cast<std::uint16_t>(id.ToInt()));
            } catch (const QxConf::ClusterException& e) {
                QxConf::Trace(Trc(), 18, [&] {
                    return "Could not determine the node ID; set to -1. Ignoring error: '" + Formatted(e) + "'.";
                });
            }
            // Unlike the id, the state has no handler of its own: one failing state query ends the
            // whole list with error 338.
            node.GetImpl()->SetState(NodeStateOf(FirstLine(Hasys, {String_t("-state"), name})));
            nodes.GetImpl()->Add(node);
        }
        return nodes;
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(338), e, LogTo::Application);
    }
}

void ClusterVcs::ReadLocalState(ClusterResourceGroup& group) {
    const String_t name = group.GetName();
    ClusterResourceGroupImpl* record = group.GetImpl();
    try {
        // In the normal case the method ends here and leaves the group's overall state to
        // ReadGlobalState, which GetGroups calls next.
        record->SetLocalState(StateOn(name, m_localNode));
        return;
    } catch (const QxConf::ClusterException& e) {
        QxConf::Trace(Trc(), 18, [&] {
            return "Could not determine the state of group '" + name + "' on the local system. Ignoring error: '" +
                   Formatted(e) + "'.";
        });
    }
    try {
        // The fallback asks for the group's state without naming a system. It fills in the overall
        // state, which ReadGlobalState replaces as soon as one of its own queries by system
        // succeeds.
        const String_t value = FirstLine(Hagrp, {String_t("-value"), name, String_t("State")});
        if (m_rgStateMapOn) {
            // With the mapping on, the word is translated in any case; without it, a word missing
            // from the table leaves the state as it was.
            record->SetState(GroupState(value));
        } else if (auto known = m_groupStates.find(value); known != m_groupStates.end()) {
            record->SetState(known->second);
        }
        QxConf::Trace(Trc(), 25, [&] { return "The global state of group '" + name + "' is '" + value + "'."; });
        record->SetLocalState(RGState::Unknown);
        const QxMubMsg::Message_t warning = QxConf::WarnMsg(342) << name;
        QxConf::TraceMessage(Trc(), 18, warning);
        // The warning is traced every time but logged in monitor mode only.
        if (ClusterUtil::IsMonitorMode()) QxMubLog::Log(warning);
    } catch (const QxConf::ClusterException& e) {
        QxConf::Trace(Trc(), 18, [&] { return "Ignoring exception: '" + Formatted(e) + "'."; });
    }
}

void ClusterVcs::ReadGlobalState(ClusterResourceGroup& group) {
    const String_t name = group.GetName();
    ClusterResourceGroupImpl* record = group.GetImpl();
    try {
        const ClusterNodes systems = GetGroupNodes(name);
        for (int i = 0; i < systems.Count(); ++i) {
            const ClusterNode system = systems[i];
            try {
                const RGState state = StateOn(name, system.GetName());
                // Each answer overwrites the one before, and the search stops at the first system
                // where the group is online. If it is online nowhere, the state from the last
                // system that answered remains and no active node is set. A system whose query
                // fails changes nothing.
                record->SetState(state);
                if (state == RGState::Online) {
                    record->SetActiveNode(system);
                    break;
                }
            } catch (const QxConf::ClusterException& e) {
                QxConf::Trace(Trc(), 18, [&] {
                    return "Could not determine the state of group '" + name + "' on system '" + system.GetName() +
                           "'. Ignoring error: '" + Formatted(e) + "'.";
                });
            }
        }
    } catch (const QxMubMsg::Exception_t& e) {
        QxConf::Trace(Trc(), 18, [&] {
            return "Could not determine the systems of group '" + name + "'. Ignoring error: '" + Formatted(e) + "'.";
        });
    }
}

ClusterResourceGroups ClusterVcs::GetGroups() {
    Block block("ClusterVcs::GetGroups()");
    try {
        ClusterResourceGroups groups;
        // One query gives the names, but each group then costs several more. With 3 groups on 2
        // systems, a group takes up to 11 commands: 1 for the local state, 5 for GetNodes, 1 for
        // the system list, 2 node ids and 2 states. Together with this one that makes 34.
        const std::vector<String_t> lines =
            AllLines(Hagrp, {String_t("-display"), String_t("-attribute"), String_t("SystemList")});
        // The first line is the column header; a group's id is its line's index.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (Trimmed(lines[i]).IsEmpty()) continue;
            // The name is the text before the first blank: "web SystemList global sysa 0" gives
            // "web". A skipped empty line still uses up its index, so ids can have gaps.
            ClusterResourceGroup group =
                AdapterSupport::NewGroup(lines[i].Mid(0, Words::FindBlank(lines[i])), static_cast<std::uint16_t>(i));
            // The order matters: the overall state that the fallback in here may set is
            // provisional, and ReadGlobalState must come later to replace it.
            ReadLocalState(group);
            ReadGlobalState(group);
            groups.GetImpl()->Add(group);
        }
        return groups;
    } catch (const QxMubMsg::Exception_t& e) {
        Fail(QxConf::ErrorMsg(345), e, LogTo::Application);
    }
}

ClusterNodes ClusterVcs::GetGroupNodes(String_t groupName) {
    Block block("ClusterVcs::GetGroupNodes()");
    // Read first, because the result is made of these complete node records, looked up by name. A
    // failure here or in the next query goes to the caller without an error number of this
    // method's own.
    const ClusterNodes all = GetNodes();
    String_t line = FirstLine(Hagrp, {String_t("-value"), groupName, String_t("SystemList")});
    // Leading blanks would make an empty first token; trailing ones still
    // count as the separator after the last token.
    const std::size_t start = line.Str().find_first_not_of(" \t");
    line = start == std::string::npos ? String_t("") : line.Mid(start);
    ClusterNodes systems;
    // Names and priorities in turn; only a token a separator follows counts.
    for (int token = 0; !line.IsEmpty(); ++token) {
        const std::size_t blank = Words::FindBlank(line);
        // For "sysa 0 sysb 1" the tokens are sysa, 0 and sysb; the final 1 has no blank after it
        // and ends the loop. As it is a priority, no system is lost.
        if (blank == String_t::npos) break;
        const String_t word = Trimmed(line.Mid(0, blank));
        line = Trimmed(line.Mid(blank + 1));
        // Even tokens are names, odd ones priorities. The list keeps the order of the output, and
        // ReadGlobalState tries the systems in that order.
        if (token % 2 != 0) continue;
        try {
            // The id itself is not used; the query is a test whether the system answers.
            FirstLine(Hasys, {String_t("-value"), word, String_t("NodeId")});
            systems.GetImpl()->Add(all[word]);
        } catch (const QxConf::ClusterException&) {
            // A system that does not answer, or that the cluster does not
            // list, ends the list.
            break;
        }
    }
    return systems;
}

String_t ClusterVcs::GetVirtualIP(String_t rgName) {
    Block block("ClusterVcs::GetVirtualIP()");
    // This query stands outside the try block, so a group whose resources cannot be listed makes
    // the method fail instead of returning an empty text.
    for (const String_t& resource : AllLines(Hagrp, {String_t("-resources"), rgName})) {
        if (Trimmed(resource).IsEmpty()) continue;
        try {
            // The first resource whose Address query succeeds decides the result, and later ones
            // are not asked. Resources without that attribute are expected, so their failure is
            // traced and the loop goes on.
            return FirstLine(Hares, {String_t("-value"), resource, String_t("Address")});
        } catch (const QxConf::ClusterException& e) {
            QxConf::Trace(Trc(), 18, [&] {
                return "Skipping resource with no IP address. Ignoring exception: '" + Formatted(e) + "'.";
            });
        }
    }
    return String_t("");
}

}  // namespace QxConfCluster
