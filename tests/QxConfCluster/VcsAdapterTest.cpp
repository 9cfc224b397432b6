// The VERITAS Cluster Server adapter: the registry's home directory, the
// commands it runs and how it reads their canned outputs.

#include "AdapterTestSupport.h"

#include "QxConfCluster/ClusterVcs.h"

#include <QxConf/ClusterException.h>

#include <QxMub/RefPtr_t.h>

#include <gtest/gtest.h>

#include <sstream>

namespace QxClusterTest {
namespace {

using T = Cluster::ClusterType;

// The key and value from which the adapter learns where its programs are. Vcs() below spells out
// the same C:\VCS, so the two have to change together.
const char* const kRegistry = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VERITAS\\VCS\\Base]\nHomeDirectory = C:\\VCS\n";

// A product program's argument vector: C:\VCS\bin\<program>.exe and the arguments.
Argv Vcs(const std::string& program, const Argv& args) {
    Argv argv{"C:\\VCS\\bin\\" + program + ".exe"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Every test starts with the registry entry and the canned outputs of a cluster of two systems,
// seen from node1 unless Configure names another. Later answers replace single outputs of the
// script.
class VcsTest : public AdapterTest {
protected:
    VcsTest() : AdapterTest(T::VCS) {
        WriteSettingsFile("registry.ini", kRegistry);
        LoadScript("vcs/two_systems.txt");
    }

    // The canned outputs of a script of tests/data/cluster/vcs (its format
    // is described at its top).
    void LoadScript(const std::string& name) {
        // A block of "$ hasys -state node1" followed by "RUNNING" becomes the answer "RUNNING\n"
        // with exit code 0 for C:\VCS\bin\hasys.exe -state node1.
        std::istringstream script(Fixture(name));
        std::string line;
        Argv argv;
        std::string output;
        int exitCode = 0;
        // Hands over the block collected so far and resets output and exit code, so that neither
        // leaks into the next command. Before the first "$ " line argv is still empty and nothing
        // is registered.
        auto flush = [&] {
            if (!argv.empty()) Answer(argv, output, exitCode);
            output.clear();
            exitCode = 0;
        };
        while (std::getline(script, line)) {
            // The blank after the sign matters: a heading such as "#Group Attribute System Value"
            // is program output and must be kept.
            if (line.rfind("# ", 0) == 0) continue;
            if (line.rfind("$ ", 0) == 0) {
                flush();
                // The words are split at white space without regard to quotes, so a script cannot
                // hold an argument with a blank in it. Such commands are set through AnswerVcs.
                std::istringstream words(line.substr(2));
                std::string program, word;
                words >> program;
                Argv args;
                while (words >> word) args.push_back(word);
                argv = Vcs(program, args);
            } else if (line.rfind("? ", 0) == 0) {
                // The exit code belongs to the command above it and is used when the next "$ "
                // line or the end of the script completes the block.
                exitCode = std::stoi(line.substr(2));
            } else {
                // Whatever is left is output, blank lines included. getline has removed the line
                // end, so it is put back.
                output += line + "\n";
            }
        }
        // No "$ " line follows the last command, so without this call its answer would be lost.
        flush();
    }

    void AnswerVcs(const std::string& program, const Argv& args, const std::string& output, int exitCode = 0) {
        Answer(Vcs(program, args), output, exitCode);
    }
    void Fails(const std::string& program, const Argv& args) { AnswerVcs(program, args, "", 1); }
};

TEST_F(VcsTest, ConstructionFindsTheProgramsBelowTheHomeDirectoryAndReadsTheClusterName) {
    Cluster cluster;
    EXPECT_EQ(cluster.GetType(), T::VCS);
    EXPECT_EQ(cluster.GetName().Str(), "vcsclus");
    // One command is enough: the local name comes from the configuration, so hostname is not run.
    EXPECT_EQ(Ran(), (std::vector<Argv>{Vcs("haclus", {"-value", "ClusterName"})}));
    EXPECT_EQ(cluster.GetState(), Cluster::ClusterState::Up);
    EXPECT_EQ(Ran().back(), Vcs("hasys", {"-state", "node1"}));

    // The factory of Windows builds it when the registry key opens.
    ClusterAdapters::SetRule(ClusterAdapters::Rule::Windows);
    EXPECT_EQ(Cluster().GetType(), T::VCS);
}

TEST_F(VcsTest, WithoutAConfiguredNameTheLocalSystemIsWhatHostnameSays) {
    Configure("");
    // The path of hostname.exe is built from SystemRoot, so the variable must match the path
    // answered in the next line.
    QxTest::ScopedEnv root("SystemRoot", std::string("C:\\Windows"));
    Answer({"C:\\Windows\\system32\\hostname.exe"}, "node2\n");
    Cluster cluster;
    // node2's state word EXITED is no cluster state.
    EXPECT_EQ(cluster.GetState(), Cluster::ClusterState::Unknown);
    EXPECT_EQ(Ran().back(), Vcs("hasys", {"-state", "node2"}));
}

TEST_F(VcsTest, TheCommandLinesAreThoseOfWindowsWithTheProgramInQuotes) {
    // The scratch command line, as an adapter of this product shows it.
    struct Probe : QxConfCluster::ClusterVcs {
        QxMubStr::String_t CommandLine() const { return m_command; }
    };
    // The command line holds the most recent command: haclus from construction, then hasys once
    // GetState has run. The program is in quotes, the plain arguments are not.
    QxMubRef::RefPtr_t<Probe> probe(new Probe);
    EXPECT_EQ(probe->CommandLine().Str(), "\"C:\\VCS\\bin\\haclus.exe\" -value ClusterName");
    probe->GetState();
    EXPECT_EQ(probe->CommandLine().Str(), "\"C:\\VCS\\bin\\hasys.exe\" -state node1");
}

TEST_F(VcsTest, ConstructionFailsWith336AndTheCauseAsDetail) {
    const struct {
        const char* name;
        std::string registry;
        std::string localNode;
        std::vector<std::string> details;
    } cases[] = {
        {"no key", "", "node1", {"Error Opening registry entry for VCS\\Base. Windows error '2'"}},
        {"no home directory", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VERITAS\\VCS\\Base]\nOther = x\n", "node1",
         {"VCS\\Base\\HomeDirectory NOT exists. Windows error '2'"}},
        {"no cluster name", kRegistry, "node1", {"Exception during execution:"}},
        {"no host name", kRegistry, "", {"Exception during execution:"}},
    };
    // The registry file and the node name are written anew for each case, because both are read
    // during construction.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsFile("registry.ini", c.registry);
        Configure(c.localNode);
        // In the last case nothing needs to be made to fail: the empty node name calls for
        // hostname, and this test sets no answer for it.
        if (std::string(c.name) == "no cluster name") Fails("haclus", {"-value", "ClusterName"});
        try {
            Cluster cluster;
            ADD_FAILURE();
        } catch (const QxConf::ClusterException& e) {
            // The outer number and text are the same for every cause, so the detail alone tells a
            // missing key from a missing value or a failed command.
            EXPECT_EQ(FirstNumber(e), 336u);
            EXPECT_EQ(FirstText(e), "Can not instantiate VERITAS Cluster Server object.");
            EXPECT_EQ(DetailTexts(e), c.details);
        }
        // Brings back the haclus answer that the "no cluster name" case has replaced; otherwise
        // the case after it would fail for the wrong reason.
        LoadScript("vcs/two_systems.txt");
    }
    EXPECT_TRUE(m_log.Numbers().empty());
}

TEST_F(VcsTest, TheStateOfTheLocalSystemIsItsClusterStateWord) {
    // The whole line is compared, so "RUNNING " with a blank at its end is Unknown, just like an
    // empty line or a word outside the table.
    const struct {
        std::string output;
        Cluster::ClusterState state;
    } cases[] = {
        {"RUNNING\n", Cluster::ClusterState::Up},       {"NOT_RUNNING\n", Cluster::ClusterState::Down},
        {"UNKNOWN\n", Cluster::ClusterState::Unknown},  {"FAULTED\n", Cluster::ClusterState::Unknown},
        {"\n", Cluster::ClusterState::Unknown},         {"RUNNING \n", Cluster::ClusterState::Unknown},
    };
    Cluster cluster;
    for (const auto& c : cases) {
        AnswerVcs("hasys", {"-state", "node1"}, c.output);
        EXPECT_EQ(cluster.GetState(), c.state) << c.output;
    }
    // A command that fails is no Unknown state: it is logged as 236 and thrown with the command's
    // own error 335 as detail.
    Fails("hasys", {"-state", "node1"});
    try {
        cluster.GetState();
        ADD_FAILURE();
    } catch (const QxConf::ClusterException& e) {
        EXPECT_EQ(FirstNumber(e), 236u);
        EXPECT_EQ(DetailNumbers(e), (std::vector<unsigned>{335}));
    }
    EXPECT_EQ(m_log.Numbers(), (std::vector<unsigned>{236}));
}

TEST_F(VcsTest, NodesAreTheListedSystemsWithIdAndState) {
    Cluster cluster;
    EXPECT_EQ(View(cluster.GetNodes()),
              (std::vector<NodeView>{{"node1", 0, NodeState::Online}, {"node2", 1, NodeState::Offline}}));

    // A global cluster's cluster:system lines; a system without id.
    AnswerVcs("hasys", {"-list"}, "gc1:node3\n\ngc2: node4 \n");
    // The part up to the colon and the blanks around the name are gone by now: "gc2: node4 " is
    // asked about as node4. The empty line in between gives no node.
    AnswerVcs("hasys", {"-value", "node3", "NodeId"}, "7\n");
    AnswerVcs("hasys", {"-state", "node3"}, "NOT_RUNNING\n");
    // A missing id becomes 0xFFFF and not 0, since 0 is a real id here, that of node1. The state
    // is still read.
    Fails("hasys", {"-value", "node4", "NodeId"});
    AnswerVcs("hasys", {"-state", "node4"}, "LEAVING\n");
    EXPECT_EQ(View(cluster.GetNodes()),
              (std::vector<NodeView>{{"node3", 7, NodeState::Offline}, {"node4", 0xFFFF, NodeState::Unknown}}));
    EXPECT_TRUE(m_log.Numbers().empty());

    // Unlike the id, a state that cannot be read makes the whole list fail, with 338 around the
    // 335 of the command.
    Fails("hasys", {"-state", "node4"});
    try {
        cluster.GetNodes();
        ADD_FAILURE();
    } catch (const QxConf::ClusterException& e) {
        EXPECT_EQ(FirstNumber(e), 338u);
        EXPECT_EQ(DetailNumbers(e), (std::vector<unsigned>{335}));
    }
    EXPECT_EQ(m_log.Numbers(), (std::vector<unsigned>{338}));
}

TEST_F(VcsTest, GroupNodesAreTheSystemListsNamesWhileTheyAnswer) {
    // The list alternates names and numbers, and a name counts once a blank or tab follows it. So
    // "node1 0 node2" gives node1 alone, and "node1" by itself gives nothing.
    const struct {
        std::string systemList;
        std::vector<std::string> nodes;
    } cases[] = {
        {"node1 0 node2 1\n", {"node1", "node2"}},
        {"node2\t0\t node1  1\n", {"node2", "node1"}},
        {"node1 0 node2\n", {"node1"}},  // the last name has no separator after it
        {"node1\n", {}},
        {"\n", {}},
        {"nodeX 0 node1 1\n", {}},  // a system that does not answer ends the list
        {"NODE2 0 node1 1\n", {"node2", "node1"}},
    };
    Cluster cluster;
    // The id is answered under the spelling of the list, NODE2, while the node is expected back in
    // lower case.
    AnswerVcs("hasys", {"-value", "NODE2", "NodeId"}, "1\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.systemList);
        AnswerVcs("hagrp", {"-value", "grp1", "SystemList"}, c.systemList);
        std::vector<std::string> names;
        for (const NodeView& n : View(cluster.GetGroupNodes(String_t("grp1")))) names.push_back(n.name);
        EXPECT_EQ(names, c.nodes);
    }
    // A list command that fails passes its error on.
    Fails("hagrp", {"-value", "grp1", "SystemList"});
    try {
        cluster.GetGroupNodes(String_t("grp1"));
        ADD_FAILURE();
    } catch (const QxConf::ClusterException& e) {
        EXPECT_EQ(FirstNumber(e), 335u);
    }
}

TEST_F(VcsTest, GroupsTakeTheirStateFromTheFirstSystemWhereTheyAreOnline) {
    // The third field is the state of the group, the fourth its state on the local system. grp1 is
    // online on node2 but not on node1, hence Online, Offline and node2.
    const struct {
        const char* name;
        std::string mapping;
        std::vector<GroupView> groups;
    } cases[] = {
        {"state table", "", {{"grp1", 1, Online, Offline, "node2"}, {"grp2", 2, Offline, Offline, ""}}},
        // The mapping reads "|" as "_"; a word it does not hold is Offline.
        {"mapping",
         "_ONLINE_ = ONLINE\n_PARTIAL_ = online\n",
         {{"grp1", 1, Online, Offline, "node2"}, {"grp2", 2, Online, Offline, "node2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case without a mapping has to run first, while none has been set yet.
        if (!c.mapping.empty()) Map("VCS", c.mapping);
        EXPECT_EQ(View(Cluster().GetGroups()), c.groups);
    }
    // Seen from node2.
    Configure("node2");
    EXPECT_EQ(View(Cluster().GetGroups()),
              (std::vector<GroupView>{{"grp1", 1, Online, Online, "node2"}, {"grp2", 2, Offline, Unknown, ""}}));
    EXPECT_TRUE(m_log.Numbers().empty());
}

TEST_F(VcsTest, AnUnreadableLocalStateFallsBackToTheGlobalStateWithAWarning) {
    const struct {
        const char* name;
        bool monitorMode;
        std::string globalState;  // empty: the command fails
        GroupView group;
        std::vector<unsigned> logged;
    } cases[] = {
        {"global online", false, "|ONLINE|\n", {"grp1", 1, Online, Unknown, ""}, {}},
        {"monitor mode", true, "|ONLINE|\n", {"grp1", 1, Online, Unknown, ""}, {342}},
        {"word not in the table", true, "FROZEN\n", {"grp1", 1, Unknown, Unknown, ""}, {342}},
        {"global state unreadable too", true, "", {"grp1", 1, Unknown, Unknown, ""}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case compares the complete log, so entries of the case before must go.
        m_log.Clear();
        Configure("node1", c.monitorMode ? "MONITOR_MODE = true\n" : "");
        // Cuts the list down to grp1, so that one group is compared. The heading line does not
        // become a group.
        AnswerVcs("hagrp", {"-display", "-attribute", "SystemList"}, "#Group Attribute System Value\ngrp1 x\n");
        Fails("hagrp", {"-state", "grp1", "-sys", "node1"});
        // Without its systems the group keeps the global state.
        Fails("hagrp", {"-value", "grp1", "SystemList"});
        // 342 tells that the global state was used in place of the local one. It is logged even if
        // the word is unknown, as with FROZEN, but not if the global state cannot be read either.
        if (c.globalState.empty()) {
            Fails("hagrp", {"-value", "grp1", "State"});
        } else {
            AnswerVcs("hagrp", {"-value", "grp1", "State"}, c.globalState);
        }
        EXPECT_EQ(View(Cluster().GetGroups()), (std::vector<GroupView>{c.group}));
        EXPECT_EQ(m_log.Numbers(), c.logged);
    }
}

TEST_F(VcsTest, ASystemThatCannotTellTheGroupsStateIsPassedOver) {
    // grp1 cannot be asked on node1; node2 has it online.
    Fails("hagrp", {"-state", "grp1", "-sys", "node1"});
    AnswerVcs("hagrp", {"-value", "grp1", "State"}, "|ONLINE|\n");
    const std::vector<GroupView> groups = View(Cluster().GetGroups());
    // The search over the systems still finds node2, so the group has a node here. The local state
    // stays Unknown, because the global word is no statement about node1.
    EXPECT_EQ(groups[0], (GroupView{"grp1", 1, Online, Unknown, "node2"}));

    // Without the list of groups there are none to report.
    Fails("hagrp", {"-display", "-attribute", "SystemList"});
    try {
        Cluster().GetGroups();
        ADD_FAILURE();
    } catch (const QxConf::ClusterException& e) {
        EXPECT_EQ(FirstNumber(e), 345u);
        EXPECT_EQ(DetailNumbers(e), (std::vector<unsigned>{335}));
    }
    EXPECT_EQ(m_log.Numbers(), (std::vector<unsigned>{345}));
}

TEST_F(VcsTest, TheVirtualAddressIsTheFirstResourceAddress) {
    Cluster cluster;
    EXPECT_EQ(cluster.GetVirtualIP(String_t("grp1")).Str(), "10.1.1.1");

    // No resources: no further command.
    const std::size_t before = Ran().size();
    EXPECT_EQ(cluster.GetVirtualIP(String_t("grp2")).Str(), "");
    // The one command more is the -resources query itself; no hares call follows it.
    EXPECT_EQ(Ran().size(), before + 1);

    AnswerVcs("hagrp", {"-resources", "grp2"}, "ip_a\nip_b\n");
    AnswerVcs("hares", {"-value", "ip_a", "Address"}, "10.2.2.1\n");
    AnswerVcs("hares", {"-value", "ip_b", "Address"}, "10.2.2.2\n");
    EXPECT_EQ(cluster.GetVirtualIP(String_t("grp2")).Str(), "10.2.2.1");
    // The search ends with the first address, so the second resource is not even asked.
    EXPECT_EQ(Count(Vcs("hares", {"-value", "ip_b", "Address"})), 0u);

    // A resource whose address cannot be read is passed over, and with no other resource left the
    // result is empty instead of an error.
    AnswerVcs("hagrp", {"-resources", "grp2"}, "nic\n");
    Fails("hares", {"-value", "nic", "Address"});
    EXPECT_EQ(cluster.GetVirtualIP(String_t("grp2")).Str(), "");
}

TEST_F(VcsTest, NamesFromOutsideReachTheProgramsAsOneArgumentEach) {
    // Blanks, a semicolon and a star would split or change the command if the name were pasted
    // into a line of text. The answers below match when the name arrives as one unchanged
    // argument.
    const std::string group = "my group; del *";
    AnswerVcs("hagrp", {"-value", group, "SystemList"}, "node1 0 node2 1\n");
    AnswerVcs("hagrp", {"-resources", group}, "res \"x\"\n");
    AnswerVcs("hares", {"-value", "res \"x\"", "Address"}, "10.3.3.3\n");
    Cluster cluster;
    EXPECT_EQ(View(cluster.GetGroupNodes(String_t(group))).size(), 2u);
    EXPECT_EQ(cluster.GetVirtualIP(String_t(group)).Str(), "10.3.3.3");
}

TEST_F(VcsTest, ASystemListWithLeadingBlanksStillNamesItsNodes) {
    Cluster cluster;
    // Blanks or a tab before the first name must not count as the end of an empty name, which
    // would put names and numbers out of step.
    for (const char* list : {" node1 0 node2 1\n", "\t node1 0 node2 1\n"}) {
        AnswerVcs("hagrp", {"-value", "grp1", "SystemList"}, list);
        std::vector<std::string> names;
        for (const NodeView& n : View(cluster.GetGroupNodes(String_t("grp1")))) names.push_back(n.name);
        EXPECT_EQ(names, (std::vector<std::string>{"node1", "node2"})) << list;
    }
}

}  // namespace
}  // namespace QxClusterTest
