// The Microsoft Cluster Server adapter against stand-in cluster libraries
// (fake_clusapi/), which answer from a model file of tests/data/cluster/mscs.

#include "AdapterTestSupport.h"

#include <QxConfCluster/ClusterTexts.h>

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

namespace QxClusterTest {
namespace {

using T = Cluster::ClusterType;
using QxConfCluster::ClusterNode;
using QxConfCluster::ClusterNodes;

// A file that cannot be opened gives an empty string, not an error, so a mistyped fixture name
// shows up as an empty model.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(QX_TEST_DATA_DIR) + "/cluster/mscs/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string NodeText(const ClusterNode& node) {
    return node.GetName().Str() + "/" + std::to_string(node.GetId()) + "/" +
           QxConfCluster::NodeStateText(node.GetState()).Str();
}

std::vector<std::string> NodeTexts(const ClusterNodes& nodes) {
    std::vector<std::string> texts;
    for (int i = 0; i < nodes.Count(); ++i) texts.push_back(NodeText(nodes[i]));
    return texts;
}

std::vector<std::string> Args(const QxMubMsg::Exception_t& e) {
    std::vector<std::string> args;
    if (e.GetMessageList().IsEmpty()) return args;
    for (const String_t& a : e.GetMessageList()[0].GetArgs()) args.push_back(a.Str());
    return args;
}

class MscsTest : public ClusterTest {
protected:
    // m_data belongs to the base class, so its path exists before the two variables are set from
    // it. The body has to finish before a test builds a Cluster, because construction already
    // loads the libraries and asks the cluster for its name.
    MscsTest()
        : m_installEnv("QX_INSTALL_DIR", m_data.Path().string()),
          m_modelEnv("QX_FAKE_CLUSAPI_MODEL", (m_data / "cluster.model").string()) {
        ClusterAdapters::SetRule(ClusterAdapters::Rule::Windows);
        // The base constructor has put null in the creator slots; without this line the factory
        // would have no MSCS creator to call. The table is indexed by the enum value.
        ClusterAdapters::SetCreator(T::MSCS, LibraryCreators()[static_cast<std::size_t>(T::MSCS)]);
        InstallLibraries(QX_FAKE_CLUSAPI, QX_FAKE_RESUTILS);
        UseModel("two_groups.model");
        SetLocalNode("NODE1");
        // Holding the stand-in open keeps its counters across the adapters'
        // own loads and unloads.
        m_fake = ::dlopen(QX_FAKE_CLUSAPI, RTLD_NOW);
        EXPECT_NE(m_fake, nullptr);
        m_openObjects = reinterpret_cast<int (*)()>(::dlsym(m_fake, "FakeClusApi_OpenObjects"));
        m_clusterOpens = reinterpret_cast<int (*)()>(::dlsym(m_fake, "FakeClusApi_ClusterOpens"));
        m_objectsBefore = m_openObjects();
    }
    // Runs after the test body, when the Cluster objects local to it are gone, so what they held
    // until then is not counted. The check has to precede dlclose, since m_openObjects points into
    // the library.
    ~MscsTest() override {
        EXPECT_EQ(m_openObjects(), m_objectsBefore) << "a handle of the cluster interface was left open";
        ::dlclose(m_fake);
    }

    // The libraries the adapter finds below the install root; null: none.
    // Every call makes a new install root: the system loader would take a
    // path it has seen for the library it loaded from there before.
    void InstallLibraries(const char* clusapi, const char* resutils) {
        const std::filesystem::path install = m_data / ("install" + std::to_string(++m_installs));
        ::setenv("QX_INSTALL_DIR", install.c_str(), 1);
        const std::filesystem::path lib = install / "lib";
        std::filesystem::create_directories(lib);
        if (clusapi) std::filesystem::create_symlink(clusapi, lib / "libclusapi.so");
        if (resutils) std::filesystem::create_symlink(resutils, lib / "libresutils.so");
    }

    // The cluster from now on: a fixture and lines added to it.
    void UseModel(const std::string& fixture, const std::string& extra = "") {
        // The stream truncates the file, so a call replaces the earlier model together with its
        // extra lines. The temporary is closed at the end of the statement, which puts the text on
        // disk before the next cluster call.
        std::ofstream(m_data / "cluster.model") << ReadFixture(fixture) << extra;
    }

    void SetLocalNode(const std::string& name, const std::string& more = "") {
        // Replaces the whole defaults file, including what an earlier call added. The extra text
        // continues the [conf.cluster] section unless it opens a section of its own, as the state
        // mapping does.
        WriteDefaults("[conf.cluster]\nCLUSTER_LOCAL_NODENAME = " + name + "\n" + more);
    }

    int ClusterOpens() const { return m_clusterOpens(); }

    QxTest::ScopedEnv m_installEnv;
    QxTest::ScopedEnv m_modelEnv;
    void* m_fake = nullptr;
    int (*m_openObjects)() = nullptr;
    int (*m_clusterOpens)() = nullptr;
    int m_objectsBefore = 0;
    int m_installs = 0;
};

// Runs f, which must raise a ClusterException whose first message has the
// number and arguments.
template <typename F>
void ExpectError(F&& f, unsigned number, const std::vector<std::string>& args) {
    try {
        f();
        ADD_FAILURE() << "no error " << number;
    } catch (const QxConf::ClusterException& e) {
        EXPECT_EQ(FirstNumber(e), number) << FirstText(e);
        EXPECT_EQ(Args(e), args);
    }
}

TEST_F(MscsTest, TheFactoryBuildsItWithoutTheVeritasKeyAndItReadsTheClusterName) {
    Cluster cluster;
    EXPECT_EQ(cluster.GetType(), T::MSCS);
    EXPECT_EQ(cluster.GetName(), String_t("ClusterOne"));
    EXPECT_EQ(cluster.GetState(), Cluster::ClusterState::Up);

    // Named by "CLUSTER_TYPE" under the rule of other systems, too.
    ClusterAdapters::SetRule(ClusterAdapters::Rule::Unix);
    SetLocalNode("NODE1", "CLUSTER_TYPE = " + QxConfCluster::ClusterTypeText(T::MSCS).Str() + "\n");
    EXPECT_EQ(Cluster().GetType(), T::MSCS);
}

TEST_F(MscsTest, NodesAreLowerCasedWithTheirIdTextsValueAndState) {
    Cluster cluster;
    EXPECT_EQ(NodeTexts(cluster.GetNodes()),
              (std::vector<std::string>{"node1/1/Online", "node2/2/Offline", "node3/3/Unknown"}));

    // The live Cluster sees the added nodes because the query asks the cluster again. Id texts are
    // read as numbers: " 42" with its leading blank gives 42, "x" gives 0. The states 7 and 2 both
    // come out as Offline. The fixture has three nodes, so the new ones are at 3 and 4.
    UseModel("two_groups.model", "node|NODE4| 42|7\nnode|NODE5|x|2\n");
    EXPECT_EQ(NodeTexts(cluster.GetNodes())[3], "node4/42/Offline");
    EXPECT_EQ(NodeTexts(cluster.GetNodes())[4], "node5/0/Offline");
}

// The local state equals the state when the group's owner is the local node, and is Offline
// otherwise. Lost Group shows it: Unknown/Unknown seen from NODE1, Unknown/Offline from NODE2. The
// id is the position in the returned list, 0 to 4.
TEST_F(MscsTest, GroupsWithStateLocalStateAndActiveNode) {
    struct Expected {
        std::string name;
        int id;
        State state;
        State localState;
        std::string activeNode;
    };
    // An empty activeNode means that the group reports none, which an online group can do too:
    // Split Group is online in the four cases and has none. With the mapping, SQL Group turns from
    // Offline to Online and gains node2.
    const struct {
        std::string localNode;
        std::string mapping;  // lines of the state mapping namespace
        std::vector<Expected> groups;
    } cases[] = {
        {"NODE1",
         "",
         {{"Cluster Group", 0, State::Online, State::Online, "node1"},
          {"SQL Group", 1, State::Offline, State::Offline, ""},
          {"Failed Group", 2, State::Offline, State::Offline, ""},
          {"Lost Group", 3, State::Unknown, State::Unknown, ""},
          {"Split Group", 4, State::Online, State::Offline, ""}}},
        // Seen from the node that owns the other groups; the owner is
        // compared with the local name exactly.
        {"NODE2",
         "",
         {{"Cluster Group", 0, State::Online, State::Offline, "node1"},
          {"SQL Group", 1, State::Offline, State::Offline, ""},
          {"Failed Group", 2, State::Offline, State::Offline, ""},
          {"Lost Group", 3, State::Unknown, State::Offline, ""},
          {"Split Group", 4, State::Online, State::Online, ""}}},
        {"node1",
         "",
         {{"Cluster Group", 0, State::Online, State::Offline, "node1"},
          {"SQL Group", 1, State::Offline, State::Offline, ""},
          {"Failed Group", 2, State::Offline, State::Offline, ""},
          {"Lost Group", 3, State::Unknown, State::Offline, ""},
          {"Split Group", 4, State::Online, State::Offline, ""}}},
        // With a mapping, its words decide; an online group gets its owner.
        {"NODE2",
         "[conf.cluster.RGState.MSCS]\nClusterGroupPartialOnline = ONLINE\nClusterGroupOnline = online\n"
         "ClusterGroupFailed = UNKNOWN\n",
         {{"Cluster Group", 0, State::Online, State::Offline, "node1"},
          {"SQL Group", 1, State::Online, State::Online, "node2"},
          {"Failed Group", 2, State::Unknown, State::Offline, ""},
          {"Lost Group", 3, State::Offline, State::Offline, ""},
          {"Split Group", 4, State::Online, State::Online, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("local node " + c.localNode + (c.mapping.empty() ? "" : ", mapped"));
        SetLocalNode(c.localNode, c.mapping);
        Cluster cluster;
        QxConfCluster::ClusterResourceGroups groups = cluster.GetGroups();
        // Fatal, because the loop below uses the same index for c.groups and would run past its
        // end if the adapter returned more groups.
        ASSERT_EQ(groups.Count(), static_cast<int>(c.groups.size()));
        for (int i = 0; i < groups.Count(); ++i) {
            const Expected& e = c.groups[i];
            SCOPED_TRACE(e.name);
            EXPECT_EQ(groups[i].GetName(), String_t(e.name));
            EXPECT_EQ(groups[i].GetId(), e.id);
            EXPECT_EQ(groups[i].GetState(), e.state);
            EXPECT_EQ(groups[i].GetLocalState(), e.localState);
            EXPECT_EQ(groups[i].GetActiveNode().GetName(), String_t(e.activeNode));
        }
    }
}

TEST_F(MscsTest, WithoutAConfiguredNameTheComputerNameIsTheLocalNode) {
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    std::string name(host);
    // The expected computer name stops at the first dot and has at most 15 characters. For
    // "testhost.example" the dot is at 8, giving "testhost". Without a dot find returns npos, and
    // the 15 decides.
    name = name.substr(0, std::min<std::size_t>(name.find('.'), 15));
    // Takes away the CLUSTER_LOCAL_NODENAME that the constructor wrote; with it, NODE1 would
    // remain the local node.
    WriteDefaults("");
    UseModel("two_groups.model", "group|Here|0|" + name + "\n");
    QxConfCluster::ClusterResourceGroups groups = Cluster().GetGroups();
    EXPECT_EQ(groups[String_t("Here")].GetLocalState(), State::Online);
    EXPECT_EQ(groups[String_t("Cluster Group")].GetLocalState(), State::Offline);
}

// A node counts if it may host all resources of the group. When no node does, as for Split Group,
// the list is empty and no error is raised. The name "sql group" finds SQL Group, so the lookup
// ignores case.
TEST_F(MscsTest, GroupNodesAreTheNodesThatMayHostEveryResource) {
    const struct {
        const char* group;
        std::vector<std::string> nodes;
    } cases[] = {
        {"Cluster Group", {"node1/1/Online", "node2/2/Offline"}},
        {"sql group", {"node2/2/Offline", "node3/3/Unknown"}},
        {"Failed Group", {"node1/1/Online", "node2/2/Offline", "node3/3/Unknown"}},
        {"Split Group", {}},
    };
    Cluster cluster;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(NodeTexts(cluster.GetGroupNodes(String_t(c.group))), c.nodes);
    }
    // An unknown group is error 289 with the name and the cluster's code; GetVirtualIP reports the
    // same case as 282 with the code alone.
    ExpectError([&] { cluster.GetGroupNodes(String_t("No Group")); }, 289, {"No Group", "5013"});
}

TEST_F(MscsTest, ANameFromOutsideReachesTheClusterWhole) {
    UseModel("two_groups.model",
             "group|Gruppe Ä; rm -rf /|0|NODE1\n"
             "resource|Gruppe Ä; rm -rf /|Adresse|IP Address|NODE1|10.9.9.9\n");
    Cluster cluster;
    EXPECT_EQ(cluster.GetVirtualIP(String_t("Gruppe Ä; rm -rf /")), String_t("10.9.9.9"));
    EXPECT_EQ(NodeTexts(cluster.GetGroupNodes(String_t("Gruppe Ä; rm -rf /"))),
              (std::vector<std::string>{"node1/1/Online"}));
}

TEST_F(MscsTest, TheVirtualAddressIsTheLastIpAddressResources) {
    const struct {
        const char* group;
        const char* address;
    } cases[] = {
        {"Cluster Group", "10.0.0.10"},
        {"SQL Group", "10.0.0.21"},
        {"Failed Group", ""},
        {"Split Group", ""},
    };
    Cluster cluster;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(cluster.GetVirtualIP(String_t(c.group)), String_t(c.address));
    }
    ExpectError([&] { cluster.GetVirtualIP(String_t("No Group")); }, 282, {"5013"});
    // Through the group record, which asks a new cluster handle once.
    QxConfCluster::ClusterResourceGroups groups = cluster.GetGroups();
    EXPECT_EQ(groups[String_t("SQL Group")].GetVirtualIP(), String_t("10.0.0.21"));
}

TEST_F(MscsTest, ConstructionFailsWhenTheClusterOrItsLibrariesAreMissing) {
    // A row breaks one thing and leaves the rest working, so the number tells the steps of
    // construction apart. For a missing function its name precedes the code. The last row shows
    // that construction closes its own cluster handle and reports a failure to do so.
    const struct {
        const char* name;
        const char* clusapi;
        const char* resutils;
        std::string model;
        unsigned number;
        std::vector<std::string> args;
    } cases[] = {
        {"cluster down", QX_FAKE_CLUSAPI, QX_FAKE_RESUTILS, "down|1722\n", 300, {"1722"}},
        {"no clusapi.dll", nullptr, QX_FAKE_RESUTILS, "", 293, {"126"}},
        {"no resutils.dll", QX_FAKE_CLUSAPI, nullptr, "", 296, {"126"}},
        {"a function missing", QX_FAKE_CLUSAPI, QX_FAKE_RESUTILS_NOFIND, "", 305, {"ResUtilFindSzProperty", "127"}},
        {"no cluster name", QX_FAKE_CLUSAPI, QX_FAKE_RESUTILS, "fail|GetClusterInformation|1460\n", 275, {"1460"}},
        {"cluster handle not released", QX_FAKE_CLUSAPI, QX_FAKE_RESUTILS, "fail|CloseCluster|6\n", 302, {"6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallLibraries(c.clusapi, c.resutils);
        UseModel("two_groups.model", c.model);
        ExpectError([] { Cluster cluster; }, c.number, c.args);
    }
}

// GetState turns the failed open into Down, whereas the other four queries let error 300 out.
// Nothing has to be built anew once the cluster answers again: the same object reports Up.
TEST_F(MscsTest, AClusterStoppedAfterConstructionIsDownAndFailsTheQueriesUntilItIsBack) {
    Cluster cluster;
    UseModel("two_groups.model", "down|1722\n");
    EXPECT_EQ(cluster.GetState(), Cluster::ClusterState::Down);
    ExpectError([&] { cluster.GetNodes(); }, 300, {"1722"});
    ExpectError([&] { cluster.GetGroups(); }, 300, {"1722"});
    ExpectError([&] { cluster.GetGroupNodes(String_t("Cluster Group")); }, 300, {"1722"});
    ExpectError([&] { cluster.GetVirtualIP(String_t("Cluster Group")); }, 300, {"1722"});
    // The failed opens freed the libraries; the adapter loads them again.
    UseModel("two_groups.model");
    EXPECT_EQ(cluster.GetState(), Cluster::ClusterState::Up);
    EXPECT_EQ(cluster.GetNodes().Count(), 3);
}

TEST_F(MscsTest, AFailedReleaseLeavesGetStateAndFreesTheLibrariesAfterTheQuery) {
    Cluster cluster;
    UseModel("two_groups.model", "fail|CloseCluster|5\n");
    ExpectError([&] { cluster.GetState(); }, 302, {"5"});
    // Inside GetGroups the nested queries release first: the libraries stay
    // until the outer query has closed what it holds.
    ExpectError([&] { cluster.GetGroups(); }, 302, {"5"});
    UseModel("two_groups.model");
    EXPECT_EQ(cluster.GetGroups().Count(), 5);
}

TEST_F(MscsTest, EveryFailingCallEndsItsQueryWithItsErrorAndReleasesWhatItHeld) {
    enum Query { Nodes, Groups, GroupNodes, VirtualIP };
    const struct {
        // Mostly lines of the form fail|function|code|object. The object narrows the failure to
        // one node, group or resource, so a query can fail halfway through while it holds other
        // handles. The last two rows fail through their data instead: a resource with an empty
        // type, and an address resource without an address.
        std::string model;
        Query query;
        const char* group;
        unsigned number;
        std::vector<std::string> args;
    } cases[] = {
        {"fail|ClusterEnum|1234|NODE2\n", Nodes, "", 279, {"1234"}},
        {"fail|ClusterOpenEnum|1726\n", Nodes, "", 279, {"1726"}},
        {"fail|OpenClusterNode|5042|NODE3\n", Nodes, "", 306, {"5042"}},
        {"fail|GetClusterNodeId|31|NODE1\n", Nodes, "", 307, {"31"}},
        {"fail|ClusterEnum|1235|SQL Group\n", Groups, "", 282, {"1235"}},
        {"fail|OpenClusterGroup|5|SQL Group\n", Groups, "", 282, {"5"}},
        // Inside the active-node lookup of an online group.
        {"fail|ClusterResourceEnum|21|Cluster Name\n", Groups, "", 291, {"21"}},
        {"fail|ClusterGroupEnum|13|Cluster Name\n", GroupNodes, "Cluster Group", 284, {"13"}},
        {"fail|ClusterResourceEnum|21|Cluster Name\n", GroupNodes, "Cluster Group", 291, {"21"}},
        {"fail|OpenClusterNode|5042|NODE1\n", GroupNodes, "Cluster Group", 306, {"5042"}},
        {"fail|OpenClusterResource|5007|Cluster Name\n", GroupNodes, "Cluster Group", 291, {"5007"}},
        {"fail|ClusterGroupEnum|13|SQL IP 2\n", VirtualIP, "SQL Group", 284, {"13"}},
        {"fail|OpenClusterResource|5007|SQL IP\n", VirtualIP, "SQL Group", 285, {"5007"}},
        {"fail|CommonProperties|50|SQL IP 2\n", VirtualIP, "SQL Group", 285, {"50"}},
        {"fail|PrivateProperties|51|SQL IP\n", VirtualIP, "SQL Group", 287, {"51"}},
        {"group|Typeless|0|NODE1\nresource|Typeless|Thing||NODE1|\n", VirtualIP, "Typeless", 286, {"2"}},
        {"group|NoAddr|0|NODE1\nresource|NoAddr|Addr|IP Address|NODE1|\n", VirtualIP, "NoAddr", 288, {"2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // The Cluster is built on the intact model, because construction makes cluster calls too
        // and could otherwise fail before the query runs.
        UseModel("two_groups.model");
        Cluster cluster;
        UseModel("two_groups.model", c.model);
        const int objects = m_openObjects();
        ExpectError(
            [&] {
                switch (c.query) {
                    case Nodes: cluster.GetNodes(); break;
                    case Groups: cluster.GetGroups(); break;
                    case GroupNodes: cluster.GetGroupNodes(String_t(c.group)); break;
                    case VirtualIP: cluster.GetVirtualIP(String_t(c.group)); break;
                }
            },
            c.number, c.args);
        // Checked per row, so a handle left open is reported with the model line that caused it;
        // the destructor's check comes after the whole table.
        EXPECT_EQ(m_openObjects(), objects);
    }
}

TEST_F(MscsTest, EveryQueryOpensItsOwnClusterHandle) {
    Cluster cluster;
    // Taken after construction, which opens the cluster itself. The later numbers are totals
    // against this value: 1 for GetNodes, 2 with GetVirtualIP, and 4 after GetGroupNodes, which
    // adds one open for its nested GetNodes and one for its own work.
    const int before = ClusterOpens();
    cluster.GetNodes();
    EXPECT_EQ(ClusterOpens() - before, 1);
    cluster.GetVirtualIP(String_t("Cluster Group"));
    EXPECT_EQ(ClusterOpens() - before, 2);
    // GetGroupNodes asks GetNodes first.
    cluster.GetGroupNodes(String_t("Cluster Group"));
    EXPECT_EQ(ClusterOpens() - before, 4);
}

}  // namespace
}  // namespace QxClusterTest
