// The HACMP adapter: clstat -o, clRGinfo -s and clgetip as the adapter
// reads them.

#include "AdapterTestSupport.h"

#include <QxConf/ClusterException.h>

#include <gtest/gtest.h>

namespace QxClusterTest {
namespace {

// Answers are scripted per argument vector, so these must equal what the adapter runs, program
// path and options alike.
const Argv kClstat = {"/usr/es/sbin/cluster/clstat", "-o"};
const Argv kRGinfo = {"/usr/es/sbin/cluster/utilities/clRGinfo", "-s"};

class HacmpTest : public AdapterTest {
protected:
    // Constructing a Cluster needs the clstat file to be present and its output to be readable, so
    // both are set up before a test body runs.
    HacmpTest() : AdapterTest(Cluster::ClusterType::HACMP) {
        AddProductFile("/usr/es/sbin/cluster/clstat");
        Answer(kClstat, Fixture("hacmp/clstat-o.txt"));
    }
    // A groups listing of these lines, with nodes alpha and beta.
    std::vector<GroupView> Groups(const std::string& listing) {
        // The answer has to be in place before the temporary Cluster asks for its groups. Each
        // call builds a new Cluster, so no listing carries over into the next case.
        Answer(kRGinfo, listing);
        return View(Cluster().GetGroups());
    }
};

// A GroupView holds the group's name, its position, its overall state, its state on the local node
// and the node it is online on.
TEST_F(HacmpTest, ConstructionReadsTheClusterNameAndTheLocalNode) {
    Configure("");
    Answer({"/bin/uname", "-n"}, "alpha\n");
    Cluster cluster;
    EXPECT_EQ(cluster.GetType(), Cluster::ClusterType::HACMP);
    EXPECT_EQ(cluster.GetName().Str(), "prodclus");
    // With an empty configuration, construction runs exactly these two commands in this order. The
    // check stands before GetGroups, which runs more.
    EXPECT_EQ(Ran(), (std::vector<Argv>{{"/bin/uname", "-n"}, kClstat}));

    // The local node name came from uname: alpha's lines give the local state.
    Answer(kRGinfo, "rg:ONLINE:alpha:x\nrg:OFFLINE:beta:x\n");
    EXPECT_EQ(View(cluster.GetGroups()), (std::vector<GroupView>{{"rg", 0, Online, Online, "alpha"}}));
}

// The name may contain blanks, and those around it are trimmed. Output without "Cluster:" gives an
// empty name instead of an error, even where the word Cluster appears without the colon.
TEST_F(HacmpTest, ClusterNameIsTheTextBetweenTheKeyAndTheParenthesis) {
    const struct {
        std::string status;
        std::string name;
    } cases[] = {
        {"Cluster: prodclus  (1104398442)\n", "prodclus"},
        {"   Cluster: two words   \n", "two words"},
        {"clstat - HACMP Cluster Status Monitor\n", ""},
        {"", ""},
    };
    // The name is read during construction, so each case needs its own Cluster.
    for (const auto& c : cases) {
        Answer(kClstat, c.status);
        EXPECT_EQ(Cluster().GetName().Str(), c.name) << c.status;
    }
}

// The variable is split into words, so "sudo -n" becomes two arguments ahead of clstat and
// clgetip. The uname answer is registered without the prefix, because that program belongs to the
// system.
TEST_F(HacmpTest, QxSudoGoesBeforeProductProgramsOnly) {
    QxTest::ScopedEnv sudo("QX_SUDO", "sudo -n");
    Configure("");
    Answer({"/bin/uname", "-n"}, "alpha\n");
    Answer({"sudo", "-n", "/usr/es/sbin/cluster/clstat", "-o"}, Fixture("hacmp/clstat-o.txt"));
    Answer({"sudo", "-n", "/usr/es/sbin/cluster/utilities/clgetip", "rg db; rm -rf /"}, "10.1.1.9\n");
    Cluster cluster;
    EXPECT_EQ(cluster.GetName().Str(), "prodclus");
    // A group name reaches clgetip as one argument, whatever it holds.
    EXPECT_EQ(cluster.GetVirtualIP(String_t("rg db; rm -rf /")).Str(), "10.1.1.9");
}

// The fixture created the file, so it is removed here. The missing program shows up as detail
// number 0 with a text, and the error is only thrown: nothing reaches the log.
TEST_F(HacmpTest, MissingClstatFailsTheConstructionWhateverIsConfigured) {
    std::filesystem::remove(QxConfCluster::ClusterFiles::PathOf(String_t("/usr/es/sbin/cluster/clstat")));
    const auto e = Raised([&] { Cluster cluster; });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 683u);
    EXPECT_EQ(DetailNumbers(*e), std::vector<unsigned>{0});
    EXPECT_EQ(DetailTexts(*e), std::vector<std::string>{"Cluster CLI  /usr/es/sbin/cluster/clstat not found."});
    EXPECT_TRUE(m_log.Numbers().empty());
}

// Here clstat exists but exits with 1. The outer number is 683 as for a missing file, and only the
// detail, 335 instead of 0, tells the two apart.
TEST_F(HacmpTest, AFailingStatusCommandFailsTheConstruction) {
    Answer(kClstat, "", 1);
    const auto e = Raised([&] { Cluster cluster; });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 683u);
    EXPECT_EQ(DetailNumbers(*e), std::vector<unsigned>{335});
}

// The word ends at the next blank, so "UP     Nodes: 2" gives Up. A word that is not recognised
// and a missing state line both give Unknown, not an error.
TEST_F(HacmpTest, StateIsTheWordOfTheFirstStateLine) {
    const struct {
        std::string status;
        Cluster::ClusterState state;
    } cases[] = {
        {"Cluster: c\n   State: UP     Nodes: 2\n", Cluster::ClusterState::Up},
        {"State: DOWN\n", Cluster::ClusterState::Down},
        {"State: unknown Nodes: 0\n", Cluster::ClusterState::Unknown},
        {"State: up\n", Cluster::ClusterState::Unknown},  // words are exact
        {"State: UP\nState: DOWN\n", Cluster::ClusterState::Up},
        {"no state here\n", Cluster::ClusterState::Unknown},
    };
    // One Cluster serves all cases because GetState runs clstat again on each call; the name, in
    // contrast, is read at construction.
    Cluster cluster;
    for (const auto& c : cases) {
        Answer(kClstat, c.status);
        EXPECT_EQ(cluster.GetState(), c.state) << c.status;
    }
}

TEST_F(HacmpTest, NodesAreTheLinesWithNodeAndState) {
    EXPECT_EQ(View(Cluster().GetNodes()),
              (std::vector<NodeView>{{"alpha", 0, NodeState::Online}, {"beta", 1, NodeState::Offline}}));
}

// One ONLINE line makes the group Online whatever the order, and the last such line names the
// node. OFFLINE outweighs ERROR and UNKNOWN. The local state comes from node1's line alone and is
// Unknown without one; ACQUIRING there counts as Offline. Only neighbouring lines are merged, so
// a, b, a gives three groups.
TEST_F(HacmpTest, GroupLinesOfOneGroupAreMerged) {
    const struct {
        const char* what;
        std::string listing;
        std::vector<GroupView> groups;
    } cases[] = {
        {"offline then online", "rg:OFFLINE:alpha\nrg:ONLINE:beta\n", {{"rg", 0, Online, Unknown, "beta"}}},
        {"online then offline", "rg:ONLINE:beta\nrg:OFFLINE:alpha\n", {{"rg", 0, Online, Unknown, "beta"}}},
        {"error then offline", "rg:ERROR:beta\nrg:OFFLINE:alpha\n", {{"rg", 0, Offline, Unknown, ""}}},
        {"offline then error", "rg:OFFLINE:beta\nrg:ERROR:node1\n", {{"rg", 0, Offline, Unknown, ""}}},
        {"offline here, unknown later", "rg:OFFLINE:node1\nrg:UNKNOWN:beta\n", {{"rg", 0, Offline, Offline, ""}}},
        {"acquiring here", "rg:ACQUIRING:node1\nrg:ONLINE:beta\n", {{"rg", 0, Online, Offline, "beta"}}},
        {"online twice: last wins", "rg:ONLINE:alpha\nrg:ONLINE:beta\n", {{"rg", 0, Online, Unknown, "beta"}}},
        {"local online, fields trimmed", " rg : ONLINE : node1 : x \n", {{"rg", 0, Online, Online, "node1"}}},
        {"a group that comes back is a second group",
         "a:OFFLINE:alpha\nb:ONLINE:alpha\na:ONLINE:beta\n",
         {{"a", 0, Offline, Unknown, ""}, {"b", 1, Online, Unknown, "alpha"}, {"a", 2, Online, Unknown, "beta"}}},
        {"empty listing", "", {}},
    };
    // node1 is the local node.
    Answer(kClstat, Fixture("hacmp/clstat-o.txt") + "        Node: node1  State: UP\n");
    // The node1 line was added to the clstat output because an ONLINE line must name a node clstat
    // lists; otherwise the "local online" case would fail the whole list.
    for (const auto& c : cases) EXPECT_EQ(Groups(c.listing), c.groups) << c.what;
}

// Mapped values are accepted in mixed case: ONLINE, online and Unknown. Mapping ACQUIRING to
// online departs from the unmapped rule, under which it gives Offline on the local node.
TEST_F(HacmpTest, TheMappingDecidesGroupAndLocalStateWhenItHasWords) {
    Map("HACMP", "ONLINE = ONLINE\nACQUIRING = online\nERROR = Unknown\n", "beta");
    EXPECT_EQ(Groups(Fixture("hacmp/clRGinfo-s.txt")),
              (std::vector<GroupView>{{"rg_db", 0, Online, Offline, "alpha"},
                                      {"rg_web", 1, Online, Online, "beta"},
                                      {"rg_nfs", 2, Unknown, Unknown, ""}}));
}

// The node of an ONLINE line is looked up in clstat's node list, which has no gamma. One such line
// fails the whole call, which both logs and throws 685.
TEST_F(HacmpTest, AnOnlineLineOfAnUnknownNodeFailsTheGroupList) {
    const auto e = Raised([&] { Groups("rg:ONLINE:gamma\n"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 685u);
    EXPECT_EQ(FirstText(*e), "Can not get group list for Hacmp");
    EXPECT_EQ(m_log.Numbers(), std::vector<unsigned>{685});
}

TEST_F(HacmpTest, AFailingNodeListInsideTheGroupListIsLoggedTwice) {
    // Built while clstat still answers, since construction runs it too. Only the later call is
    // meant to meet the failure.
    Cluster cluster;
    Answer(kRGinfo, "rg:ONLINE:alpha\n");
    Answer(kClstat, "", 2);
    EXPECT_THROW(cluster.GetGroups(), QxConf::ClusterException);
    // The inner node list logs 684 first, then the group list that needed it logs 685.
    EXPECT_EQ(m_log.Numbers(), (std::vector<unsigned>{684, 685}));
}

// The lines of clRGinfo choose the nodes, while each node's position and state come from clstat. A
// group without lines gives an empty list, not an error.
TEST_F(HacmpTest, GroupNodesAreTheNodesOfTheGroupsLines) {
    // GetGroups trims its fields, but this lookup does not, so the blank before alpha matters
    // here.
    Answer(kRGinfo, Fixture("hacmp/clRGinfo-s.txt") + "rg_odd:ONLINE: alpha:x\n");
    Cluster cluster;
    EXPECT_EQ(View(cluster.GetGroupNodes(String_t("rg_db"))),
              (std::vector<NodeView>{{"alpha", 0, NodeState::Online}, {"beta", 1, NodeState::Offline}}));
    EXPECT_EQ(View(cluster.GetGroupNodes(String_t("rg_nfs"))), (std::vector<NodeView>{{"alpha", 0, NodeState::Online}}));
    EXPECT_TRUE(View(cluster.GetGroupNodes(String_t("missing"))).empty());

    // The node field is taken as it stands: " alpha" is no node.
    const auto e = Raised([&] { cluster.GetGroupNodes(String_t("rg_odd")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 686u);
    EXPECT_EQ(FirstText(*e), "Can not get node list for group 'rg_odd' for Hacmp");
}

TEST_F(HacmpTest, AFailingNodeListReachesTheGroupNodesCallerAsItsOwnError) {
    Cluster cluster;
    Answer(kClstat, "", 1);
    const auto e = Raised([&] { cluster.GetGroupNodes(String_t("rg_db")); });
    ASSERT_TRUE(e);
    // The number stays 684 and is not wrapped in 686, the number used when a group's line names an
    // unknown node.
    EXPECT_EQ(FirstNumber(*e), 684u);
}

// A failing clgetip counts as "no address": the caller gets an empty string, without an exception
// or a log entry. Only the first line of a good answer is used.
TEST_F(HacmpTest, VirtualAddressIsClgetipsFirstLineOrEmptyWhenItFails) {
    const Argv getIp = {"/usr/es/sbin/cluster/utilities/clgetip", "rg_db"};
    Cluster cluster;
    Answer(getIp, "10.1.1.50\nmore\n");
    EXPECT_EQ(cluster.GetVirtualIP(String_t("rg_db")).Str(), "10.1.1.50");
    Answer(getIp, "", 1);
    EXPECT_EQ(cluster.GetVirtualIP(String_t("rg_db")), String_t(""));
    EXPECT_EQ(cluster.GetVirtualIP(String_t("not answered")), String_t(""));
    EXPECT_TRUE(m_log.Numbers().empty());
}

// Both queries log and also throw. The numbers differ by query, 236 for the state and 684 for the
// nodes, and appear in call order.
TEST_F(HacmpTest, QueryFailuresAreLogged) {
    Cluster cluster;
    Answer(kClstat, "", 1);
    EXPECT_THROW(cluster.GetState(), QxConf::ClusterException);
    EXPECT_THROW(cluster.GetNodes(), QxConf::ClusterException);
    EXPECT_EQ(m_log.Numbers(), (std::vector<unsigned>{236, 684}));
}

// Lines of only spaces or tabs are skipped too. A blank line does not end a group either: in the
// third listing the lines for alpha and beta still merge into one rg.
TEST_F(HacmpTest, BlankLinesOfTheGroupListingAreNoGroups) {
    for (const char* listing :
         {"\nrg:ONLINE:alpha\n", "rg:ONLINE:alpha\n  \n\t\n", "rg:ONLINE:alpha\n\nrg:OFFLINE:beta\n"}) {
        EXPECT_EQ(Groups(listing), (std::vector<GroupView>{{"rg", 0, Online, Unknown, "alpha"}})) << listing;
    }
}

}  // namespace
}  // namespace QxClusterTest
