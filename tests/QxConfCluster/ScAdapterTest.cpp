// The Sun Cluster adapter: one query program run per property.

#include "AdapterTestSupport.h"

#include <QxConf/ClusterException.h>

#include <gtest/gtest.h>

namespace QxClusterTest {
namespace {

// The query name and its operands follow -O, so ClusterGet({"NODEID_NODENAME", "n1"}) stands for
// scha_cluster_get -O NODEID_NODENAME n1, one element per argument.
Argv ClusterGet(Argv args) {
    args.insert(args.begin(), {"/usr/cluster/bin/scha_cluster_get", "-O"});
    return args;
}
// The group goes behind -G after the query name. A node comes last, as in RG_STATE_NODE -G rg n2.
Argv GroupGet(Argv args) {
    args.insert(args.begin(), {"/usr/cluster/bin/scha_resourcegroup_get", "-O"});
    return args;
}
Argv ResourceGet(Argv args) {
    args.insert(args.begin(), {"/usr/cluster/bin/scha_resource_get", "-O"});
    return args;
}

// Starts from a healthy cluster of two nodes, n1 and n2, both UP. A test changes one fact by
// calling Answer again with the same argument vector; the later answer then counts, even for a
// Cluster that already exists.
class ScTest : public AdapterTest {
protected:
    ScTest() : AdapterTest(Cluster::ClusterType::SC) {
        Answer(ClusterGet({"CLUSTERNAME"}), "suncl\n");
        Answer(ClusterGet({"ALL_NODENAMES"}), "n1\nn2\n");
        AnswerNode("n1", "1", "UP");
        AnswerNode("n2", "2", "UP");
    }
    // Id and state are two separate queries, so a test can let one fail while the other still
    // answers.
    void AnswerNode(const std::string& node, const std::string& id, const std::string& state) {
        Answer(ClusterGet({"NODEID_NODENAME", node}), id + "\n");
        Answer(ClusterGet({"NODESTATE_NODE", node}), state + "\n");
    }
    // A group with its local state word and its state word on each of its nodes.
    void AnswerGroup(const std::string& group, const std::string& local,
                     const std::vector<std::pair<std::string, std::string>>& onNodes) {
        // The local word is independent of the words in onNodes, so a test may let them contradict
        // each other and see which one decides which field.
        Answer(GroupGet({"RG_STATE", "-G", group}), local + "\n");
        std::string list;
        // The order of onNodes becomes the order of NODELIST, which decides what the first online
        // node is. With an empty onNodes the query still succeeds, with empty output, which is
        // another case than a failing NODELIST.
        for (const auto& [node, state] : onNodes) {
            list += node + "\n";
            Answer(GroupGet({"RG_STATE_NODE", "-G", group, node}), state + "\n");
        }
        Answer(GroupGet({"NODELIST", "-G", group}), list);
    }
};

TEST_F(ScTest, ConstructionReadsTheClusterName) {
    // Without a configured node name the adapter has to ask uname -n for the local one, and it
    // does so before it asks for the cluster name.
    Configure("");
    Answer({"/bin/uname", "-n"}, "n1\n");
    Cluster cluster;
    EXPECT_EQ(cluster.GetType(), Cluster::ClusterType::SC);
    EXPECT_EQ(cluster.GetName().Str(), "suncl");
    // The exact list also shows that construction asks nothing about nodes or groups.
    EXPECT_EQ(Ran(), (std::vector<Argv>{{"/bin/uname", "-n"}, ClusterGet({"CLUSTERNAME"})}));

    // The failed command, 335, becomes the detail of the construction error 310. The error is
    // thrown but not logged.
    Answer(ClusterGet({"CLUSTERNAME"}), "", 1);
    const auto e = Raised([&] { Cluster failing; });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 310u);
    EXPECT_EQ(DetailNumbers(*e), std::vector<unsigned>{335});
    EXPECT_TRUE(m_log.Numbers().empty());
}

TEST_F(ScTest, StateIsTheLocalNodesState) {
    const struct {
        std::string word;
        Cluster::ClusterState state;
    } cases[] = {
        {"UP", Cluster::ClusterState::Up},
        {"DOWN", Cluster::ClusterState::Down},
        {"UNKNOWN", Cluster::ClusterState::Unknown},
        {"up", Cluster::ClusterState::Unknown},
        {"UP ", Cluster::ClusterState::Unknown},  // the whole line is the word
    };
    Cluster cluster;
    // One Cluster serves all cases, so the state has to be queried anew on each call; a remembered
    // UP would break the second case.
    for (const auto& c : cases) {
        Answer(ClusterGet({"NODESTATE_LOCAL"}), c.word + "\n");
        EXPECT_EQ(cluster.GetState(), c.state) << c.word;
    }
    // A word outside the table is a quiet Unknown, but a command that fails is logged as 236 and
    // thrown.
    Answer(ClusterGet({"NODESTATE_LOCAL"}), "", 1);
    EXPECT_THROW(cluster.GetState(), QxConf::ClusterException);
    EXPECT_EQ(m_log.Numbers(), std::vector<unsigned>{236});
}

TEST_F(ScTest, NodesCarryTheirIdsAndStatesAndSurviveAFailingQuery) {
    Cluster cluster;
    EXPECT_EQ(View(cluster.GetNodes()), (std::vector<NodeView>{{"n1", 1, NodeState::Online}, {"n2", 2, NodeState::Online}}));

    // Losing the id costs n1 its state too: NODESTATE_NODE still answers UP for it, yet the node
    // comes back as id 0 and Unknown. n2 is read as usual.
    Answer(ClusterGet({"NODEID_NODENAME", "n1"}), "", 1);
    AnswerNode("n2", "2", "DOWN");
    EXPECT_EQ(View(cluster.GetNodes()), (std::vector<NodeView>{{"n1", 0, NodeState::Unknown}, {"n2", 2, NodeState::Offline}}));
    EXPECT_TRUE(m_log.Numbers().empty());

    // One node's failure is absorbed, but without the list of names there is nothing to return, so
    // this failure is logged and thrown.
    Answer(ClusterGet({"ALL_NODENAMES"}), "", 1);
    EXPECT_THROW(cluster.GetNodes(), QxConf::ClusterException);
    EXPECT_EQ(m_log.Numbers(), std::vector<unsigned>{314});
}

TEST_F(ScTest, GroupsAreOnlineOnTheirFirstOnlineNode) {
    Answer(ClusterGet({"ALL_RESOURCEGROUPS"}), "rg-second\nrg-none\nrg-pending\nrg-lone\n");
    // The local word fills the fourth field of the view and the node words decide the third:
    // OFFLINE here, but ONLINE on n2, gives Online, Offline and n2.
    AnswerGroup("rg-second", "OFFLINE", {{"n1", "OFFLINE"}, {"n2", "ONLINE"}});
    // The reverse case: the local word ONLINE does not make the group online when no node reports
    // it so.
    AnswerGroup("rg-none", "ONLINE", {{"n1", "OFFLINE"}, {"n2", "OFFLINE"}});
    AnswerGroup("rg-pending", "PENDING_ONLINE", {{"n1", "OFFLINE"}, {"n2", "PENDING_ONLINE"}});
    // A group without nodes is Unknown rather than Offline, and a local word outside the table is
    // Unknown as well.
    AnswerGroup("rg-lone", "bogus", {});
    EXPECT_EQ(View(Cluster().GetGroups()), (std::vector<GroupView>{
                                               {"rg-second", 0, Online, Offline, "n2"},
                                               {"rg-none", 1, Offline, Online, ""},
                                               {"rg-pending", 2, Unknown, Unknown, ""},
                                               {"rg-lone", 3, Unknown, Unknown, ""},
                                           }));
}

TEST_F(ScTest, NoFurtherNodeIsAskedAfterTheFirstOnlineOne) {
    Answer(ClusterGet({"ALL_RESOURCEGROUPS"}), "rg\n");
    // Both nodes are ONLINE, so asking n2 would not change the result; the count below is what
    // shows that the search stops at n1.
    AnswerGroup("rg", "ONLINE", {{"n1", "ONLINE"}, {"n2", "ONLINE"}});
    EXPECT_EQ(View(Cluster().GetGroups()), (std::vector<GroupView>{{"rg", 0, Online, Online, "n1"}}));
    EXPECT_EQ(Count(GroupGet({"RG_STATE_NODE", "-G", "rg", "n2"})), 0u);
}

TEST_F(ScTest, FailuresOfOneGroupOrNodeDoNotFailTheGroupList) {
    Answer(ClusterGet({"ALL_RESOURCEGROUPS"}), "rg-nolist\nrg-nostate\n");
    Answer(GroupGet({"RG_STATE", "-G", "rg-nolist"}), "", 1);
    Answer(GroupGet({"NODELIST", "-G", "rg-nolist"}), "", 1);
    AnswerGroup("rg-nostate", "ONLINE", {{"n1", "ONLINE"}, {"n2", "OFFLINE"}});
    // This has to follow AnswerGroup, whose ONLINE for n1 it replaces. The search goes on to n2,
    // finds OFFLINE there and ends with Offline and no node.
    Answer(GroupGet({"RG_STATE_NODE", "-G", "rg-nostate", "n1"}), "", 1);
    EXPECT_EQ(View(Cluster().GetGroups()), (std::vector<GroupView>{
                                               {"rg-nolist", 0, Unknown, Unknown, ""},
                                               {"rg-nostate", 1, Offline, Online, ""},
                                           }));
    // 327 goes to the log only while the monitor mode is on.
    EXPECT_TRUE(m_log.Numbers().empty());
    Configure("node1", "MONITOR_MODE = true\n");
    Cluster().GetGroups();
    EXPECT_EQ(m_log.Numbers(), std::vector<unsigned>{327});

    // The log still holds the 327 from above. The list query fails before any group is looked at,
    // so 323 is added and no second 327.
    Answer(ClusterGet({"ALL_RESOURCEGROUPS"}), "", 1);
    EXPECT_THROW(Cluster().GetGroups(), QxConf::ClusterException);
    EXPECT_EQ(m_log.Numbers(), (std::vector<unsigned>{327, 323}));
}

TEST_F(ScTest, TheMappingDecidesStateAndLocalStateWhenItHasWords) {
    // The value may be in any case, as unknown shows. For rg, n1's OFFLINE is mapped to Unknown
    // and passed over, then n2's PENDING_ONLINE counts as Online. For rg2, OFFLINE gives Unknown
    // where the unmapped word gives Offline.
    Map("SC", "PENDING_ONLINE = ONLINE\nOFFLINE = unknown\n");
    Answer(ClusterGet({"ALL_RESOURCEGROUPS"}), "rg\nrg2\n");
    AnswerGroup("rg", "PENDING_ONLINE", {{"n1", "OFFLINE"}, {"n2", "PENDING_ONLINE"}});
    AnswerGroup("rg2", "OFFLINE", {{"n1", "OFFLINE"}});
    EXPECT_EQ(View(Cluster().GetGroups()), (std::vector<GroupView>{{"rg", 0, Online, Online, "n2"},
                                                                   {"rg2", 1, Unknown, Unknown, ""}}));
}

TEST_F(ScTest, GroupNodesWarnAboutNodesTheyCannotDescribe) {
    Configure("node1", "MONITOR_MODE = yes\n");
    // The blank in the group name must stay inside one argument.
    Answer(GroupGet({"NODELIST", "-G", "rg web"}), "n2\nn3\n");
    Answer(ClusterGet({"NODEID_NODENAME", "n3"}), "", 1);
    EXPECT_EQ(View(Cluster().GetGroupNodes(String_t("rg web"))),
              (std::vector<NodeView>{{"n2", 2, NodeState::Online}, {"n3", 0, NodeState::Unknown}}));
    ASSERT_EQ(m_log.Numbers(), std::vector<unsigned>{621});
    EXPECT_EQ(m_log.Records()[0].GetSeverity(), QxMubMsg::Severity_e::Warning);

    // Asked for directly, a missing node list is an error for the caller. In the group list the
    // same 327 is at most a log entry.
    Answer(GroupGet({"NODELIST", "-G", "rg web"}), "", 1);
    const auto e = Raised([&] { Cluster().GetGroupNodes(String_t("rg web")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 327u);
    EXPECT_EQ(FirstText(*e), "Can not get node list for resource group 'rg web'.");
}

TEST_F(ScTest, VirtualAddressComesFromTheFirstLogicalHostNameResource) {
    // The resources are tried in this order. The first three are passed over: FALSE, a failed
    // query, and a lower-case true, which does not count as TRUE.
    Answer(GroupGet({"RESOURCE_LIST", "-G", "rg"}), "r-app\nr-broken\nr-lower\nr-lh\nr-lh2\n");
    Answer(ResourceGet({"IS_LOGICAL_HOSTNAME", "-R", "r-app"}), "FALSE\n");
    Answer(ResourceGet({"IS_LOGICAL_HOSTNAME", "-R", "r-broken"}), "", 1);
    Answer(ResourceGet({"IS_LOGICAL_HOSTNAME", "-R", "r-lower"}), "true\n");
    Answer(ResourceGet({"IS_LOGICAL_HOSTNAME", "-R", "r-lh"}), "TRUE\n");
    // The first output line names the property's type and is no host name. The names start on the
    // second line, and the first of them, lh-web, is the result.
    Answer(ResourceGet({"EXTENSION", "-R", "r-lh", "HostnameList"}), "stringarray\nlh-web\nlh-web2\n");
    Answer(ResourceGet({"IS_LOGICAL_HOSTNAME", "-R", "r-lh2"}), "TRUE\n");
    Cluster cluster;
    EXPECT_EQ(cluster.GetVirtualIP(String_t("rg")).Str(), "lh-web");

    // A logical host name resource without names gives way to the next one.
    Answer(ResourceGet({"EXTENSION", "-R", "r-lh", "HostnameList"}), "stringarray\n");
    Answer(ResourceGet({"EXTENSION", "-R", "r-lh2", "HostnameList"}), "stringarray\nlh-two\n");
    EXPECT_EQ(cluster.GetVirtualIP(String_t("rg")).Str(), "lh-two");

    // No logical host name resource gives an empty address, while a failing resource list is
    // thrown.
    Answer(GroupGet({"RESOURCE_LIST", "-G", "rg"}), "r-app\n");
    EXPECT_EQ(cluster.GetVirtualIP(String_t("rg")), String_t(""));
    Answer(GroupGet({"RESOURCE_LIST", "-G", "rg"}), "", 1);
    EXPECT_THROW(cluster.GetVirtualIP(String_t("rg")), QxConf::ClusterException);
}

TEST_F(ScTest, BlankLinesAreNoNodesOrGroups) {
    Answer(ClusterGet({"ALL_NODENAMES"}), "\nn1\n \nn2\n\n");
    Answer(ClusterGet({"ALL_RESOURCEGROUPS"}), "\nrg\n\t\n");
    AnswerGroup("rg", "ONLINE", {{"n1", "ONLINE"}});
    // Replaces the NODELIST that AnswerGroup has just set, so it must come after it.
    Answer(GroupGet({"NODELIST", "-G", "rg"}), "\nn1\n\n");
    Cluster cluster;
    EXPECT_EQ(View(cluster.GetNodes()),
              (std::vector<NodeView>{{"n1", 1, NodeState::Online}, {"n2", 2, NodeState::Online}}));
    EXPECT_EQ(View(cluster.GetGroups()), (std::vector<GroupView>{{"rg", 0, Online, Online, "n1"}}));
    EXPECT_EQ(View(cluster.GetGroupNodes(String_t("rg"))), (std::vector<NodeView>{{"n1", 1, NodeState::Online}}));
}

}  // namespace
}  // namespace QxClusterTest
