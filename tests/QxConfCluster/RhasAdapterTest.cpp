// The Red Hat cluster adapter: the release family, the cluster name, the
// configuration file and the status reports of cluadmin and clustat.

#include "AdapterTestSupport.h"

#include <QxConf/ClusterException.h>

#include <QxMub/FileNotFoundException_t.h>

#include <gtest/gtest.h>

namespace QxClusterTest {
namespace {

// clustat provides the member and service reports of releases 3, 4 and 5, while release 2 takes
// its status from cluadmin. Because releases share the clustat vector, the latest Answer for it
// wins.
const Argv kClustat = {"/usr/sbin/clustat"};
const Argv kCluadminStatus = {"/sbin/cluadmin", "--", "cluster", "status"};
const Argv kConfigTool = {"/usr/sbin/redhat-config-cluster-cmd"};

// Release() lays out the files and tool outputs of one release, after which a Cluster picks its
// family from /etc/redhat-release. No local node is configured here, so tests that depend on local
// states call Configure themselves. Calling Release again overwrites shared files and answers but
// removes nothing, so files of an earlier release remain beside the new ones.
class RhasTest : public AdapterTest {
protected:
    RhasTest() : AdapterTest(Cluster::ClusterType::RHAS) {}

    // Opening the stream truncates, so a second call for the same path replaces the text; tests
    // use this to swap the release file or break the configuration.
    void WriteProductFile(const std::string& path, const std::string& text) {
        AddProductFile(path);
        std::ofstream(QxConfCluster::ClusterFiles::PathOf(String_t(path)), std::ios::binary) << text;
    }

    // A node of the release with its tools, configuration file and outputs.
    void Release(int release) {
        // Indexed by the release number, so 0 and 1 are just fillers and callers must pass 2 to 5;
        // a larger number would read past the array.
        const char* text[] = {"", "", "Red Hat Linux Advanced Server release 2.1AS (Pensacola)\n",
                              "Red Hat Enterprise Linux ES release 3 (Taroon Update 9)\n",
                              "Red Hat Enterprise Linux AS release 4 (Nahant Update 8)\n",
                              "Red Hat Enterprise Linux Server release 5.3 (Tikanga)\n"};
        WriteProductFile("/etc/redhat-release", text[release]);
        if (release < 3) {
            WriteProductFile("/etc/cluster.conf", "<cluster name=\"rh2cl\"/>\n");
            Answer({"/sbin/cluadmin", "--", "cluster", "name"}, "rh2cl\n");
            Answer(kCluadminStatus, Fixture("rhas/cluadmin-cluster-status.txt"));
            Answer({"/sbin/cluadmin", "--", "service", "show", "services"}, Fixture("rhas/cluadmin-show-services.txt"));
            Answer({"/sbin/cluadmin", "--", "service", "show", "state"}, Fixture("rhas/cluadmin-show-state.txt"));
        } else if (release == 3) {
            // The configuration file needs no cluster name here: "rh3cl" comes from the "name ="
            // line that the tool prints.
            WriteProductFile("/etc/cluster.xml", "<cluconfig/>\n");
            AddProductFile("/usr/sbin/redhat-config-cluster-cmd");
            Answer({"/usr/sbin/redhat-config-cluster-cmd", "--cluster"}, "cluster:\n   name = rh3cl\n   alias = x\n");
            Answer(kClustat, Fixture("rhas/clustat-3.txt"));
        } else {
            WriteProductFile("/etc/cluster/cluster.conf", Fixture("rhas/cluster.conf"));
            // Releases 4 and 5 share the configuration path and clustat but keep cman_tool in
            // different directories. After Release(4) and Release(5) both tools exist, and a test
            // can switch family by rewriting the release file alone.
            const std::string tool = release == 4 ? "/sbin/cman_tool" : "/usr/sbin/cman_tool";
            AddProductFile(tool);
            Answer({tool, "status"}, Fixture(release == 4 ? "rhas/cman_tool-status-4.txt" : "rhas/cman_tool-status-5.txt"));
            Answer(kClustat, Fixture(release == 4 ? "rhas/clustat-4.txt" : "rhas/clustat-5.txt"));
        }
    }

    // The construction's error with its details' texts.
    std::vector<std::string> ConstructionDetails() {
        // An empty result means that construction succeeded, so comparing with a list of expected
        // details fails in that case too. The outer number and text are checked here once for all
        // callers.
        const auto e = Raised([] { Cluster cluster; });
        if (!e) return {};
        EXPECT_EQ(FirstNumber(*e), 218u);
        EXPECT_EQ(FirstText(*e), "Can not instantiate Red Hat Advanced Server cluster solution.");
        return DetailTexts(*e);
    }
};

TEST_F(RhasTest, EachReleaseFamilyNamesTheCluster) {
    const struct {
        int release;
        std::string name;
    } cases[] = {{2, "rh2cl"}, {3, "rh3cl"}, {4, "rhcl4"}, {5, "rhcl"}};
    // The files of earlier releases stay in place as the loop goes on, so the right name also
    // shows that the family is chosen by the release file and not by which files happen to exist.
    for (const auto& c : cases) {
        Release(c.release);
        Cluster cluster;
        EXPECT_EQ(cluster.GetType(), Cluster::ClusterType::RHAS);
        EXPECT_EQ(cluster.GetName().Str(), c.name) << c.release;
    }
}

TEST_F(RhasTest, TheReleaseNumberRunsFromTheWordToTheFirstDot) {
    // The name tells which family was chosen. "5.3" counts as 5, and a number with no dot after it
    // is still read, even when more text follows. Release 6, a text without the word "release" and
    // a number too large for an int all end up without a family.
    const struct {
        std::string text;
        std::string name;  // empty: the construction fails for want of a family
    } cases[] = {
        {"Red Hat Enterprise Linux Server release 5.3 (Tikanga)\n", "rhcl"},
        {"Red Hat Enterprise Linux AS release 4 (Nahant)\nno dot anywhere\n", "rhcl4"},
        {"release 5\n", "rhcl"},
        {"Red Hat Enterprise Linux Server release 6.1 (Santiago)\n", ""},
        {"Fedora Core 4\n", ""},
        {"release 99999999999\n", ""},
    };
    // Both releases are laid out so that either family can be constructed by changing the release
    // text. The configuration file named in the expected error therefore does exist; the message
    // here comes from the missing family.
    Release(4);
    Release(5);
    for (const auto& c : cases) {
        WriteProductFile("/etc/redhat-release", c.text);
        if (c.name.empty()) {
            EXPECT_EQ(ConstructionDetails(),
                      std::vector<std::string>{"Cluster configuration file /etc/cluster/cluster.conf is not found."})
                << c.text;
        } else {
            EXPECT_EQ(Cluster().GetName().Str(), c.name) << c.text;
        }
    }
}

TEST_F(RhasTest, ConstructionFailuresAreAllError218) {
    // The message about the release file carries the real path, so it has to be computed, whereas
    // the message about the cluster configuration file names a product path. No Release call has
    // been made yet, so the release file is absent.
    const auto release = QxConfCluster::ClusterFiles::PathOf(String_t("/etc/redhat-release"));
    EXPECT_EQ(ConstructionDetails(), std::vector<std::string>{"The  release file '" + release + "' does not exist."});

    Release(3);
    std::filesystem::remove(QxConfCluster::ClusterFiles::PathOf(String_t("/etc/cluster.xml")));
    EXPECT_EQ(ConstructionDetails(),
              std::vector<std::string>{"Cluster configuration file /etc/cluster/cluster.conf is not found."});
    // The configuration file is still missing at this point, yet the error now names the tool: the
    // tool is looked for before the file.
    std::filesystem::remove(QxConfCluster::ClusterFiles::PathOf(String_t("/usr/sbin/redhat-config-cluster-cmd")));
    EXPECT_EQ(ConstructionDetails(), std::vector<std::string>{"Cluster CLI redhat-config-cluster-cmd not found."});

    Release(5);
    std::filesystem::remove(QxConfCluster::ClusterFiles::PathOf(String_t("/usr/sbin/cman_tool")));
    EXPECT_EQ(ConstructionDetails(), std::vector<std::string>{"Cluster CLI cman_tool not found."});

    // Restores the cman_tool removed above, so that the unclosed rm element is the one thing left
    // to fail, reported as detail 352.
    Release(5);
    WriteProductFile("/etc/cluster/cluster.conf", "<cluster><rm></cluster>\n");
    const auto e = Raised([] { Cluster cluster; });
    ASSERT_TRUE(e);
    EXPECT_EQ(DetailNumbers(*e), std::vector<unsigned>{352});

    Release(2);
    // A failing name command gives the runner's error 335 as the detail. Calling value() on an
    // empty result would throw, so a construction that wrongly succeeds fails the test.
    Answer({"/sbin/cluadmin", "--", "cluster", "name"}, "", 1);
    EXPECT_EQ(DetailNumbers(Raised([] { Cluster cluster; }).value()), std::vector<unsigned>{335});
    EXPECT_TRUE(m_log.Numbers().empty());
}

TEST_F(RhasTest, QxSudoGoesBeforeTheProductToolsButNotBeforeCmanToolOrUname) {
    QxTest::ScopedEnv sudo("QX_SUDO", "sudo -u root");
    // Without a configured node the adapter asks uname, which puts that command into the recorded
    // sequence.
    Configure("");
    Release(5);
    Answer({"/bin/uname", "-n"}, "a\n");
    // QX_SUDO is split at its blanks into three arguments. Release(5) has registered the plain
    // clustat vector with the same report, so the node count alone could not tell whether the
    // prefix was used; the comparison with Ran() does.
    Answer({"sudo", "-u", "root", "/usr/sbin/clustat"}, Fixture("rhas/clustat-5.txt"));
    Cluster cluster;
    EXPECT_EQ(cluster.GetNodes().Count(), 3);
    EXPECT_EQ(Ran(), (std::vector<Argv>{{"/usr/sbin/cman_tool", "status"},
                                        {"/bin/uname", "-n"},
                                        {"sudo", "-u", "root", "/usr/sbin/clustat"}}));
}

TEST_F(RhasTest, StateAndNodesOfEachReport) {
    // One member is offline in each of these reports, and the cluster state is still Up.
    const struct {
        int release;
        std::vector<NodeView> nodes;
    } cases[] = {
        {2, {{"a", 0, NodeState::Online}, {"b", 1, NodeState::Offline}}},
        {3, {{"a", 0, NodeState::Online}, {"b", 1, NodeState::Offline}}},
        {4, {{"a", 0, NodeState::Online}, {"b", 1, NodeState::Online}, {"c", 2, NodeState::Offline}}},
        {5, {{"a", 0, NodeState::Online}, {"b", 1, NodeState::Online}, {"c", 2, NodeState::Offline}}},
    };
    for (const auto& c : cases) {
        Release(c.release);
        Cluster cluster;
        EXPECT_EQ(cluster.GetState(), Cluster::ClusterState::Up) << c.release;
        EXPECT_EQ(View(cluster.GetNodes()), c.nodes) << c.release;
    }
}

TEST_F(RhasTest, MemberScansEndWithTheirBlockOrTheReport) {
    // Nodes and state come from separate scans of one report, and the scans end at different
    // places. For release 4 an empty line ends the members, but the state scan goes on and finds
    // "Online", giving Up. With " Service Name" instead of the empty line the state scan stops
    // there and gives Down, while the member scan runs on and takes "Service" and "Online" as node
    // names. A report without a member block gives no nodes and Down.
    const struct {
        int release;
        Argv command;
        std::string report;
        std::vector<NodeView> nodes;
        Cluster::ClusterState state;
    } cases[] = {
        {2, kCluadminStatus, "no block here\n", {}, Cluster::ClusterState::Down},
        {2, kCluadminStatus, "=======\n\n\n\n  x   Down\n", {{"x", 0, NodeState::Offline}}, Cluster::ClusterState::Down},
        {3, kClustat, "  ------------------\n", {}, Cluster::ClusterState::Down},
        // Members end at an empty line, the state scan at the service heading.
        {3, kClustat, "------------------\n  n1  Inactive\n  Service\n  n2  Active\n",
         {{"n1", 0, NodeState::Offline}, {"Service", 1, NodeState::Offline}, {"n2", 2, NodeState::Online}},
         Cluster::ClusterState::Down},
        {4, kClustat, "Member Name\n----\n  n  Offline\n\nOnline\n", {{"n", 0, NodeState::Offline}},
         Cluster::ClusterState::Up},
        {4, kClustat, "Member Name\n----\n  n  Offline\n Service Name\nOnline\n",
         {{"n", 0, NodeState::Offline}, {"Service", 1, NodeState::Offline}, {"Online", 2, NodeState::Online}},
         Cluster::ClusterState::Down},
        {4, kClustat, "Member Name\n", {}, Cluster::ClusterState::Down},
    };
    for (const auto& c : cases) {
        Release(c.release);
        Cluster cluster;
        // Must follow Release, which registers the fixture report under the same vector and would
        // otherwise replace this one.
        Answer(c.command, c.report);
        EXPECT_EQ(View(cluster.GetNodes()), c.nodes) << c.report;
        EXPECT_EQ(cluster.GetState(), c.state) << c.report;
    }
}

TEST_F(RhasTest, ReleaseThreeTakesTheMemberStateAfterTheLinesFirstBlank) {
    Release(3);
    // Both rows say Active, but they differ in indentation: the indented node1 is Online and the
    // unindented node2 comes out Offline. The scan thus depends on the leading blanks that clustat
    // prints.
    Answer(kClustat, "------------------\n  node1   Active\nnode2 Active\n");
    const auto nodes = View(Cluster().GetNodes());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0], (NodeView{"node1", 0, NodeState::Online}));
    EXPECT_EQ(nodes[1].state, NodeState::Offline);
}

TEST_F(RhasTest, GroupsOfEachReport) {
    // The local node decides the second state. For release 4 it is b, so web, running on a, is
    // Online but Offline locally; for release 5 it is a, and both are Online. A stopped service
    // can still name a node, as db does with b. For release 2 "a.example.com" has to match the
    // short name "a".
    const struct {
        int release;
        std::string localNode;
        std::vector<GroupView> groups;
    } cases[] = {
        {2,
         "a.example.com",
         {{"web", 0, Online, Online, "a"}, {"db", 1, Offline, Offline, ""}, {"lost", 2, Unknown, Unknown, ""}}},
        {3, "a", {{"web", 0, Online, Online, "a"}, {"db", 1, Offline, Offline, "b"}}},
        {4, "b", {{"web", 0, Online, Offline, "a"}, {"db", 1, Offline, Offline, "b"}, {"plain", 2, Offline, Offline, ""}}},
        {5, "a", {{"web", 0, Online, Online, "a"}, {"db", 1, Offline, Offline, "b"}, {"plain", 2, Offline, Offline, ""}}},
    };
    for (const auto& c : cases) {
        Configure(c.localNode);
        Release(c.release);
        EXPECT_EQ(View(Cluster().GetGroups()), c.groups) << c.release;
    }
}

TEST_F(RhasTest, OnlyReleaseTwoShortensTheLocalName) {
    // The service web runs on "a", which the full name does not equal for release 5, so its local
    // state is Offline where release 2 reports Online.
    Configure("a.example.com");
    Release(5);
    EXPECT_EQ(View(Cluster().GetGroups())[0].localState, Offline);
}

TEST_F(RhasTest, TheMappingDecidesTheGroupStateWhenItHasWords) {
    // The local state follows the mapping where the local node is the owner: db on b turns Online
    // in both columns. web on a becomes Unknown, yet stays Offline locally. plain keeps Offline,
    // as neither mapped word applies to it.
    Map("RHAS", "started = Unknown\nstopped = ONLINE\n", "b");
    Release(5);
    EXPECT_EQ(View(Cluster().GetGroups()), (std::vector<GroupView>{{"web", 0, Unknown, Offline, "a"},
                                                                   {"db", 1, Online, Online, "b"},
                                                                   {"plain", 2, Offline, Offline, ""}}));
}

TEST_F(RhasTest, VirtualAddressOfEachFamily) {
    Release(2);
    // Release 2 asks cluadmin for one service's configuration; the reply for db has no address
    // line and gives an empty address instead of an error.
    Answer({"/sbin/cluadmin", "--", "service", "show", "config", "web"}, Fixture("rhas/cluadmin-show-config-web.txt"));
    Answer({"/sbin/cluadmin", "--", "service", "show", "config", "db"}, "name: db\n");
    EXPECT_EQ(Cluster().GetVirtualIP(String_t("web")).Str(), "10.2.2.2");
    EXPECT_EQ(Cluster().GetVirtualIP(String_t("db")), String_t(""));

    Release(3);
    // The service name with its blank stays inside one argument, joined to the option by the
    // equals sign.
    Answer({"/usr/sbin/redhat-config-cluster-cmd", "--service=web tier", "--service_ipaddresses"},
           "service web tier:\n   ipaddress = 10.1.2.3\n");
    EXPECT_EQ(Cluster().GetVirtualIP(String_t("web tier")).Str(), "10.1.2.3");

    Release(5);
    // Release 5 finds addresses in cluster.conf, not in a command's output. A group that is not
    // found there gives an empty address, just like one without an address.
    const struct {
        std::string group;
        std::string address;
    } cases[] = {{"web", "10.0.0.7"}, {"db", ""}, {"plain", "10.0.0.9"}, {"inner", ""}, {"missing", ""}};
    Cluster cluster;
    for (const auto& c : cases) EXPECT_EQ(cluster.GetVirtualIP(String_t(c.group)), String_t(c.address)) << c.group;

    const std::string conf = QxConfCluster::ClusterFiles::PathOf(String_t("/etc/cluster/cluster.conf"));
    // The cluster object already exists and has answered queries, so the error shows that the file
    // is opened again for each query rather than kept from construction.
    std::filesystem::remove(conf);
    // Written as a try block because the type matters: this is a FileNotFoundException_t, not
    // wrapped in a cluster error, and its text carries the real path.
    try {
        cluster.GetVirtualIP(String_t("web"));
        ADD_FAILURE() << "answered without its configuration file";
    } catch (const QxMubIo::FileNotFoundException_t& e) {
        EXPECT_EQ(FirstNumber(e), 680u);
        EXPECT_EQ(FirstText(e), "The cluster conf file '" + conf + "' does not exist.");
    }
}

TEST_F(RhasTest, GroupNodesOfReleaseFiveAreTheFailoverDomainsMembers) {
    Release(5);
    // The clustat output decides whether there are nodes, and cluster.conf decides which. An empty
    // output, or a heading and rule with no row below, gives none. A single line such as "x" is
    // enough for the lookup, which yields a and b for the domain of web and falls back to all
    // three nodes where no domain members are found.
    const struct {
        std::string group;
        std::string clustat;
        std::vector<std::string> nodes;
    } cases[] = {
        {"web", "one line\n", {"a", "b"}},
        {"db", "x\n", {"a", "b", "c"}},     // the domain names no member
        {"plain", "x\n", {"a", "b", "c"}},  // no domain
        {"outer", "x\n", {"a", "b", "c"}},  // a domain without nodes
        {"gone", "x\n", {"a", "b", "c"}},
        {"web", "", {}},
        {"web", " Service Name   Owner   State\n ------- ----\n", {}},
        {"web", " Service Name   Owner   State\n ------- ----\n service:web a started\n", {"a", "b"}},
    };
    Cluster cluster;
    for (const auto& c : cases) {
        Answer({"/usr/sbin/clustat", "-s", c.group}, c.clustat);
        std::vector<std::string> names;
        for (const auto& n : View(cluster.GetGroupNodes(String_t(c.group)))) names.push_back(n.name);
        EXPECT_EQ(names, c.nodes) << c.group << ": " << c.clustat;
    }
}

TEST_F(RhasTest, GroupNodesOfOtherReleasesAreAllNodes) {
    Release(4);
    // Release 4 runs the same service query as release 5 but does not narrow the result to a
    // failover domain: web gets three nodes here and two there.
    Answer({"/usr/sbin/clustat", "-s", "web"}, "x\n");
    EXPECT_EQ(Cluster().GetGroupNodes(String_t("web")).Count(), 3);

    Release(3);
    Cluster cluster;
    // Counted after construction, which runs commands of its own. An increase of one then proves
    // that release 3 makes no separate clustat call for the service.
    const auto before = Ran().size();
    EXPECT_EQ(cluster.GetGroupNodes(String_t("web")).Count(), 2);
    EXPECT_EQ(Ran().size(), before + 1);  // clustat for the node list only
}

TEST_F(RhasTest, QueryFailuresCarryTheRunnersMessage) {
    Release(5);
    Cluster cluster;
    // Set after construction, so the object is sound and just its later queries meet the failing
    // tool.
    Answer(kClustat, "", 1);
    // Each query puts its own number in front of the runner's 335, so a caller can tell which
    // question failed and why.
    const struct {
        std::function<void()> query;
        std::vector<unsigned> numbers;
    } cases[] = {
        {[&] { cluster.GetState(); }, {220, 335}},
        {[&] { cluster.GetNodes(); }, {224, 335}},
        {[&] { cluster.GetGroups(); }, {231, 335}},
    };
    for (const auto& c : cases) {
        const auto e = Raised(c.query);
        ASSERT_TRUE(e);
        std::vector<unsigned> numbers{FirstNumber(*e)};
        for (unsigned n : DetailNumbers(*e)) numbers.push_back(n);
        EXPECT_EQ(numbers, c.numbers);
    }
    // The nodes of a group wrap nothing.
    Answer({"/usr/sbin/clustat", "-s", "web"}, "", 1);
    const auto e = Raised([&] { cluster.GetGroupNodes(String_t("web")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 335u);
    // These failures are thrown without being logged, unlike the query failures of the Parvane
    // adapter.
    EXPECT_TRUE(m_log.Numbers().empty());
}

// Blank lines among the services, and a member block ended by a line of
// blanks only.
TEST_F(RhasTest, BlankLinesAreNoServicesOrMembers) {
    // If the line of blanks did not end the member block, the service heading and rows after it
    // would be taken as further members, so the expected list of just "a" guards that end.
    const std::string three =
        "Cluster Status - rh3cl\n\n  Member             Status\n  ------------------ ----------\n"
        "  a                  Active     <-- You are here\n   \n\n"
        "  Service        Status   Owner (Last)     Last Transition Chk Restarts\n"
        "  -------------- -------- ---------------- --------------- --- --------\n"
        "\n  web            started  a                19:44:59 Dec 18   0        0\n  \n";
    const std::string fourFive =
        "Cluster Status for rhcl\n\n Member Name   ID   Status\n ------ ----   ---- ------\n"
        " a                 1 Online, Local, rgmanager\n \t\n\n"
        " Service Name      Owner (Last)     State\n ------- ----      ----- ------   -----\n"
        "\n web               a                started\n   \n";
    for (int release : {3, 4, 5}) {
        Configure("a");
        Release(release);
        // Replaces the fixture report that Release has just registered. The expected number 0 for
        // web shows that the blank line before it is not counted as a service.
        Answer(kClustat, release == 3 ? three : fourFive);
        Cluster cluster;
        EXPECT_EQ(View(cluster.GetNodes()), (std::vector<NodeView>{{"a", 0, NodeState::Online}})) << release;
        EXPECT_EQ(View(cluster.GetGroups()), (std::vector<GroupView>{{"web", 0, Online, Online, "a"}})) << release;
    }
}

}  // namespace
}  // namespace QxClusterTest
