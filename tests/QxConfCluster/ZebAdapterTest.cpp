// The ZebCluster adapter: zeb_get_info -raw and zeb_stat as the adapter
// reads them.

#include "AdapterTestSupport.h"

#include <QxConf/ClusterException.h>

#include <gtest/gtest.h>

namespace QxClusterTest {
namespace {

// Feeds the adapter canned command output and checks the cluster name, nodes, groups and errors it
// makes of them. The fixture registers one answer per command line; a test replaces the ones it
// cares about, queries a Cluster and compares the result or the error numbers raised. An answer
// stays in force until the same command line is answered again, so a test can build a Cluster
// while all works and make a command fail afterwards.
const Argv kInfo = {"/usr/sbin/zeb_get_info", "-raw"};
const Argv kStat = {"/usr/bin/zeb_stat", "-t"};

Argv Placement(const std::string& group) { return {"/usr/bin/zeb_stat", "-p", group}; }

class ZebTest : public AdapterTest {
protected:
    ZebTest() : AdapterTest(Cluster::ClusterType::ZCR) {
        // With a host name configured, construction runs kInfo alone, which the first test counts
        // on.
        Configure("alpha");
        Answer(kInfo, Fixture("zeb/zeb_get_info-raw.txt"));
        Answer(kStat, Fixture("zeb/zeb_stat-t.txt"));
    }
};

TEST_F(ZebTest, ConstructionReadsTheClusterNameAndAsksTheHostNameOnlyWhenNoneIsSet) {
    Cluster configured;
    EXPECT_EQ(configured.GetType(), Cluster::ClusterType::ZCR);
    EXPECT_EQ(configured.GetName().Str(), "zebcl");
    EXPECT_EQ(Ran(), std::vector<Argv>{kInfo});

    // The prefix becomes an argument of its own, so the answer must be registered under the
    // prefixed command line.
    QxTest::ScopedEnv sudo("QX_SUDO", "sudo");
    Configure("");
    Answer({"sudo", "/usr/sbin/zeb_get_info", "-raw"}, " cluster : zebcl two : x\n");
    Answer({"/sbin/hostname", "-s"}, "alpha\n");
    // The name runs from the first colon to the second: leading blanks go, the inner and the
    // trailing blank stay, and "x" is dropped.
    EXPECT_EQ(Cluster().GetName().Str(), "zebcl two ");
    EXPECT_EQ(Ran().back(), (Argv{"/sbin/hostname", "-s"}));

    Answer({"/sbin/hostname", "-s"}, "", 1);
    const auto e = Raised([&] { Cluster failing; });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 328u);
    EXPECT_EQ(DetailNumbers(*e), std::vector<unsigned>{335});
    EXPECT_TRUE(m_log.Numbers().empty());
}

TEST_F(ZebTest, StateAndAddressesAreNeverAsked) {
    Cluster cluster;
    // A failing command that goes unnoticed, with the count of commands unchanged, shows that both
    // answers are given without running anything.
    Answer(kInfo, "", 1);
    const auto before = Ran().size();
    EXPECT_EQ(cluster.GetState(), Cluster::ClusterState::Up);
    EXPECT_EQ(cluster.GetVirtualIP(String_t("web")), String_t(""));
    EXPECT_EQ(Ran().size(), before);
}

TEST_F(ZebTest, EveryMemberLineIsANode) {
    // Fields are split at colons: the id is the second, the host the third, cut at its first dot,
    // and the state the sixth if there are that many. The state is compared with case, so "up" is
    // Unknown.
    const struct {
        const char* what;
        std::string line;
        NodeView node;
    } cases[] = {
        {"fully qualified host", "member:1:alpha.example.com:a:b:UP:c", {"alpha", 1, NodeState::Online}},
        {"down", "member: 7 :beta:a:b:DOWN", {"beta", 7, NodeState::Offline}},
        {"lower-case state", "member:3:gamma:a:b:up", {"gamma", 3, NodeState::Unknown}},
        {"four fields: the last serves as state", "member:4:delta:UP", {"delta", 4, NodeState::Online}},
    };
    Cluster cluster;
    for (const auto& c : cases) {
        // The same Cluster gets new output each round, so GetNodes has to run the command again
        // instead of keeping its first list.
        Answer(kInfo, "cluster:zebcl\n" + c.line + "\n");
        EXPECT_EQ(View(cluster.GetNodes()), std::vector<NodeView>{c.node}) << c.what;
    }
    Answer(kInfo, "cluster:zebcl\n");
    EXPECT_TRUE(View(cluster.GetNodes()).empty());
}

TEST_F(ZebTest, GroupsAreTheApplicationRows) {
    EXPECT_EQ(View(Cluster().GetGroups()), (std::vector<GroupView>{
                                               {"web", 0, Online, Online, "alpha"},
                                               {"db", 1, Offline, Offline, ""},
                                               // The lookup ignores case, the local test does not.
                                               {"batch", 2, Online, Offline, "alpha"},
                                               {"nfs", 3, Offline, Offline, ""},
                                           }));
}

TEST_F(ZebTest, GroupNodesFollowThePlacement) {
    // Members count only under PLACEMENT=restricted; otherwise both nodes are expected. They match
    // nodes without regard to case, keep their order and repeats, and add up over several lines,
    // even ones before PLACEMENT. HOSTING_MEMBERSHIP must not match, or a third name would appear.
    const struct {
        const char* what;
        std::string output;
        std::vector<std::string> nodes;
    } cases[] = {
        {"not restricted", "PLACEMENT=balanced\nHOSTING_MEMBERS=beta\n", {"alpha", "beta"}},
        {"restricted without members", "  PLACEMENT=restricted  \n", {}},
        {"restricted", "PLACEMENT=restricted\nHOSTING_MEMBERS = BETA\talpha  beta\n", {"beta", "alpha", "beta"}},
        {"several member lines",
         "HOSTING_MEMBERS=alpha\nPLACEMENT=restricted\n HOSTING_MEMBERS =beta\nHOSTING_MEMBERSHIP=alpha\n",
         {"alpha", "beta"}},
    };
    Cluster cluster;
    for (const auto& c : cases) {
        Answer(Placement("web tier"), c.output);
        std::vector<std::string> names;
        for (const auto& n : View(cluster.GetGroupNodes(String_t("web tier")))) names.push_back(n.name);
        EXPECT_EQ(names, c.nodes) << c.what;
    }
}

TEST_F(ZebTest, AMemberThatIsNoNodeFailsTheGroupNodes) {
    Answer(Placement("web"), "PLACEMENT=restricted\nHOSTING_MEMBERS=alpha gamma\n");
    const auto e = Raised([&] { Cluster().GetGroupNodes(String_t("web")); });
    ASSERT_TRUE(e);
    // One unknown member fails the whole query; it is not skipped.
    EXPECT_EQ(FirstNumber(*e), 332u);
    EXPECT_EQ(DetailTexts(*e), std::vector<std::string>{"><No such element [gamma] in the collection."});
}

TEST_F(ZebTest, CommandFailuresBecomeTheQueriesErrors) {
    Cluster cluster;
    const struct {
        const char* what;
        Argv failing;
        std::function<void()> query;
        std::vector<unsigned> numbers;  // the error, then its details
    } cases[] = {
        {"groups", kStat, [&] { cluster.GetGroups(); }, {231, 335}},
        {"group nodes", Placement("web"), [&] { cluster.GetGroupNodes(String_t("web")); }, {332, 335}},
        {"nodes", kInfo, [&] { cluster.GetNodes(); }, {224, 335}},
        {"groups without nodes", kInfo, [&] { cluster.GetGroups(); }, {231, 224}},
    };
    // Failures pile up from row to row. In the last one zeb_stat still fails too, so the detail
    // 224 shows that the nodes are read before the groups.
    for (const auto& c : cases) {
        Answer(c.failing, "", 1);
        const auto e = Raised(c.query);
        ASSERT_TRUE(e) << c.what;
        std::vector<unsigned> numbers{FirstNumber(*e)};
        for (unsigned n : DetailNumbers(*e)) numbers.push_back(n);
        EXPECT_EQ(numbers, c.numbers) << c.what;
    }
    EXPECT_TRUE(m_log.Numbers().empty());
}

TEST_F(ZebTest, BlankLinesOfTheMemberListAreNoNodes) {
    Answer(kInfo, "cluster:zebcl\n\nmember:1:alpha:a:b:UP\n \t\n");
    EXPECT_EQ(View(Cluster().GetNodes()), (std::vector<NodeView>{{"alpha", 1, NodeState::Online}}));
}

}  // namespace
}  // namespace QxClusterTest
