// Nodes, resource groups and the collection template they share.

#include "ClusterTestSupport.h"
#include "SelfAssign.h"

#include <QxConfCluster/ClusterNodes.h>
#include <QxConfCluster/ClusterResourceGroups.h>

#include <gtest/gtest.h>

namespace QxClusterTest {
namespace {

using QxConfCluster::ClusterNode;
using QxConfCluster::ClusterNodes;
using QxConfCluster::ClusterResourceGroup;
using QxConfCluster::ClusterResourceGroups;
using NodeState = ClusterNode::NodeState;

// Builds small node and group collections and checks how they look elements up, report errors,
// share data and compare. Nodes, groups and collections act as handles: a change made through
// GetImpl on one copy is seen through the others. The helpers fill a new handle in this way and
// return it by value, which keeps the same record. Ids follow the position in the name list, so an
// id tells which element a lookup found.
ClusterNode Node(const char* name, std::uint16_t id, NodeState state = NodeState::Online) {
    ClusterNode node;
    node.GetImpl()->SetName(String_t(name));
    node.GetImpl()->SetId(id);
    node.GetImpl()->SetState(state);
    return node;
}

ClusterResourceGroup Group(const char* name, std::uint16_t id, State state = State::Online) {
    ClusterResourceGroup group;
    group.GetImpl()->SetName(String_t(name));
    group.GetImpl()->SetId(id);
    group.GetImpl()->SetState(state);
    return group;
}

template <typename Collection, typename Make>
Collection Of(std::initializer_list<const char*> names, Make make) {
    Collection c;
    std::uint16_t id = 0;
    // The id is the position, starting at 0, so elements whose names differ only in case can still
    // be told apart.
    for (const char* name : names) c.GetImpl()->Add(make(name, id++));
    return c;
}

ClusterNodes Nodes(std::initializer_list<const char*> names) {
    return Of<ClusterNodes>(names, [](const char* n, std::uint16_t id) { return Node(n, id); });
}

ClusterResourceGroups Groups(std::initializer_list<const char*> names) {
    return Of<ClusterResourceGroups>(names, [](const char* n, std::uint16_t id) { return Group(n, id); });
}

TEST(ClusterCollection, AnIndexOutOfRangeIsANoNodeErrorInEveryCollection) {
    ClusterNodes nodes = Nodes({"a", "b"});
    ClusterResourceGroups groups = Groups({"g1", "g2"});
    // For two elements the valid indexes are 0 and 1: the values tried lie just below, just above
    // and far beyond that range.
    for (int index : {-1, 2, 1000}) {
        // The two lambdas have different types, and std::function gives them one type so that a
        // single loop can run both.
        for (auto lookup : {std::function<void()>([&] { (void)nodes[index]; }),
                            std::function<void()>([&] { (void)groups[index]; })}) {
            try {
                lookup();
                ADD_FAILURE() << index;
            } catch (const QxConf::ClusterNoGroupException&) {
                ADD_FAILURE() << "a group collection's index error is a no-node error";
            } catch (const QxConf::ClusterNoNodeException& e) {
                EXPECT_EQ(FirstText(e), "><Index is out of range.");
                EXPECT_EQ(FirstNumber(e), 0u);
            }
        }
    }
    // In an empty collection even index 0 is out of range.
    EXPECT_THROW((void)ClusterNodes()[0], QxConf::ClusterNoNodeException);
    EXPECT_EQ(nodes[1].GetName(), String_t("b"));
}

// The key "node1" finds id 1, spelled "Node1", although id 3 has exactly the spelling asked for.
// Order decides, not the closeness of the match.
TEST(ClusterCollection, NameLookupIgnoresCaseAndTakesTheFirstMatch) {
    ClusterNodes nodes = Nodes({"alpha", "Node1", "NODE1", "node1"});
    const struct {
        const char* key;
        std::uint16_t id;
    } cases[] = {{"NODE1", 1}, {"node1", 1}, {"ALPHA", 0}, {"Alpha", 0}};
    for (const auto& c : cases) EXPECT_EQ(nodes[String_t(c.key)].GetId(), c.id) << c.key;

    ClusterResourceGroups groups = Groups({"db", "DB"});
    EXPECT_EQ(groups[String_t("Db")].GetId(), 0);
}

// Unlike an index error, a missing name raises the type that belongs to the collection. The
// message repeats the key with its case and blank unchanged.
TEST(ClusterCollection, AMissingNameRaisesTheCollectionsOwnErrorWithTheKey) {
    try {
        (void)ClusterResourceGroups()[String_t("Payroll DB")];
        ADD_FAILURE();
    } catch (const QxConf::ClusterNoGroupException& e) {
        EXPECT_EQ(FirstText(e), "><No such element [Payroll DB] in the collection.");
    }
    ClusterNodes nodes = Nodes({"a"});
    // Whole names are compared, so "ab" does not find "a".
    EXPECT_THROW((void)nodes[String_t("ab")], QxConf::ClusterNoNodeException);
    EXPECT_THROW((void)nodes[String_t("")], QxConf::ClusterNoNodeException);
    EXPECT_THROW((void)Groups({"g"})[String_t("h")], QxConf::ClusterNoGroupException);
}

TEST(ClusterCollection, ElementsAndCopiesShareTheirRecords) {
    ClusterNodes nodes = Nodes({"a"});
    ClusterNodes copy = nodes;
    // Adding through the copy raises the count seen through the original to 2, because copying a
    // collection does not duplicate its list.
    copy.GetImpl()->Add(Node("b", 1));
    EXPECT_EQ(nodes.Count(), 2);

    ClusterNode taken = nodes[0];
    // An element taken out by index is still tied to the collection, so renaming it renames the
    // entry inside.
    taken.GetImpl()->SetName(String_t("renamed"));
    EXPECT_EQ(nodes[0].GetName(), String_t("renamed"));

    ClusterNode node = Node("n", 3);
    ClusterNode other = node;
    node.GetImpl()->SetState(NodeState::Offline);
    EXPECT_EQ(other.GetState(), NodeState::Offline);
    QxTest::AssignToItself(other);  // keeps the record
    EXPECT_EQ(other.GetName(), String_t("n"));

    ClusterResourceGroup group = Group("g", 1);
    ClusterNode active = Node("host", 0);
    group.GetImpl()->SetActiveNode(active);
    // The group holds the node's record rather than a snapshot, so a rename after SetActiveNode
    // still shows.
    active.GetImpl()->SetName(String_t("moved"));
    EXPECT_EQ(group.GetActiveNode().GetName(), String_t("moved"));
}

// Equality is case-sensitive, whereas lookup by name is not: "n1" and "N1" are different nodes
// although either key would find both.
TEST(ClusterCollection, NodesCompareByNameIdAndStateGroupsByNameAndId) {
    using T = ClusterNode::NodeType;
    ClusterNode a = Node("n1", 1);
    ClusterNode b = Node("n1", 1);
    // Only b gets this type, so the equality that follows shows that the type is not compared.
    b.GetImpl()->SetType(static_cast<T>(5));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == Node("N1", 1));
    EXPECT_FALSE(a == Node("n1", 2));
    EXPECT_FALSE(a == Node("n1", 1, NodeState::Offline));

    ClusterResourceGroup online = Group("g", 4, State::Online);
    ClusterResourceGroup offline = Group("g", 4, State::Offline);
    // The groups now differ in state and active node and must still be equal, since name and id
    // alone count.
    offline.GetImpl()->SetActiveNode(Node("elsewhere", 9));
    EXPECT_TRUE(online == offline);
    EXPECT_FALSE(online == Group("G", 4));
    EXPECT_FALSE(online == Group("g", 5));
}

TEST(ClusterCollection, NewRecordsHaveEmptyNamesAndAnEmptyActiveNode) {
    ClusterNode node;
    EXPECT_EQ(node.GetName(), String_t(""));
    // An empty text and the null text are distinct in String_t, and a new record must hold the
    // empty one.
    EXPECT_FALSE(node.GetName().IsNull());
    ClusterResourceGroup group;
    EXPECT_EQ(group.GetName(), String_t(""));
    // The active node can be read before SetActiveNode was ever called.
    EXPECT_EQ(group.GetActiveNode().GetName(), String_t(""));
    EXPECT_EQ(ClusterResourceGroups().Count(), 0);
}

}  // namespace
}  // namespace QxClusterTest
