// The Parvane adapter: prvview's column reports, prvgetconf's package
// configuration and the package run script.

#include "AdapterTestSupport.h"

#include <QxConf/ClusterException.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace QxClusterTest {
namespace {

// These argument vectors serve both as the keys under which canned outputs are registered and as
// the expected values in comparisons with Ran() and Count(), so changing an option here changes
// the stub and the expectation together.
const Argv kCluster = {"/usr/sbin/prvview", "-l", "cluster"};
const Argv kNodes = {"/usr/sbin/prvview", "-l", "node"};
const Argv kPackages = {"/usr/sbin/prvview", "-l", "package"};
const Argv kVerbose = {"/usr/sbin/prvview", "-v"};

// The package name stays a single argument even with a blank in it, which the "pkg db" case relies
// on.
Argv Conf(const std::string& package) { return {"/usr/sbin/prvgetconf", "-p", package}; }

// Starts each test as node "beta" with fixture texts for the four prvview reports. A test then
// calls Answer again with the same vector to replace just the report it is about. Construction
// runs the cluster report but not the node, package or verbose ones, so those may still be
// replaced once a Cluster exists.
class PrvTest : public AdapterTest {
protected:
    PrvTest() : AdapterTest(Cluster::ClusterType::PRV) {
        Configure("beta");
        Answer(kCluster, Fixture("prv/prvview-l-cluster.txt"));
        Answer(kNodes, Fixture("prv/prvview-l-node.txt"));
        Answer(kPackages, Fixture("prv/prvview-l-package.txt"));
        Answer(kVerbose, Fixture("prv/prvview-v.txt"));
    }
    // The script has two paths: the product path, which prvgetconf prints and the adapter is
    // given, and the real one from PathOf, where the text is written. A stream that fails to open
    // goes unreported here and would show up later as an empty address.
    void AddRunScript(const std::string& path, const std::string& text) {
        AddProductFile(path);
        std::ofstream(QxConfCluster::ClusterFiles::PathOf(String_t(path))) << text;
    }
};

TEST_F(PrvTest, ConstructionReadsTheClusterNameFromTheThirdLine) {
    // With no local node configured, the adapter has to ask /bin/hostname, and the comparison with
    // Ran() below fixes that this happens before the cluster report is read.
    Configure("");
    Answer({"/bin/hostname"}, "beta\n");
    Cluster cluster;
    EXPECT_EQ(cluster.GetType(), Cluster::ClusterType::PRV);
    EXPECT_EQ(cluster.GetName().Str(), "prodpvs");
    EXPECT_EQ(Ran(), (std::vector<Argv>{{"/bin/hostname"}, kCluster}));

    // A report too short to name the cluster leaves the name empty.
    Answer(kCluster, "\nCLUSTER        STATUS\n");
    // This report has an empty line and a heading but no third line, so there is nothing to take
    // the name from and construction still succeeds.
    EXPECT_EQ(Cluster().GetName().Str(), "");
}

TEST_F(PrvTest, AFailingReportFailsTheConstruction) {
    QxTest::ScopedEnv sudo("QX_SUDO", "pfexec");
    // The QX_SUDO word becomes the first argument, so the failing answer must be registered under
    // the prefixed vector; the fixture's plain kCluster answer would not match it. Exit status 3
    // surfaces as error 234 with the detail 335, and nothing is logged.
    Answer({"pfexec", "/usr/sbin/prvview", "-l", "cluster"}, "", 3);
    const auto e = Raised([&] { Cluster cluster; });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 234u);
    EXPECT_EQ(DetailNumbers(*e), std::vector<unsigned>{335});
    EXPECT_TRUE(m_log.Numbers().empty());
}

TEST_F(PrvTest, StateIsTheStatusOfTheLocalNode) {
    const Argv local = {"/usr/sbin/prvview", "-l", "node", "-n", "beta"};
    // The word after the node name decides, and it is compared with case: "up" gives Up, while
    // "UP" and "halting" give Unknown. Leading blanks and tabs between columns do not matter, and
    // a report without a row for the node is Unknown rather than an error.
    const struct {
        std::string report;
        Cluster::ClusterState state;
    } cases[] = {
        {"\nNODE   STATUS  STATE\nbeta   up      running\n", Cluster::ClusterState::Up},
        {"\nNODE   STATUS  STATE\n  beta\tdown\thalted\n", Cluster::ClusterState::Down},
        {"\nNODE   STATUS  STATE\nbeta   UP      running\n", Cluster::ClusterState::Unknown},
        {"\nNODE   STATUS  STATE\nbeta   halting\n", Cluster::ClusterState::Unknown},
        {"\nNODE   STATUS  STATE\n", Cluster::ClusterState::Unknown},
    };
    Cluster cluster;
    for (const auto& c : cases) {
        Answer(local, c.report);
        EXPECT_EQ(cluster.GetState(), c.state) << c.report;
    }
    // Unlike a failed construction, a failed state query is logged, here as 236, besides being
    // thrown.
    Answer(local, "", 1);
    EXPECT_THROW(cluster.GetState(), QxConf::ClusterException);
    EXPECT_EQ(m_log.Numbers(), std::vector<unsigned>{236});
}

TEST_F(PrvTest, NodesAreTheLinesAfterTheHeading) {
    // The heading is skipped by position, not by content: alpha and beta stand on the first two
    // lines and are dropped, so gamma on the third gets number 0.
    Answer(kNodes, "alpha up\nbeta up\ngamma   up   running\ndelta\tdown\nepsilon UP\n");
    EXPECT_EQ(View(Cluster().GetNodes()), (std::vector<NodeView>{{"gamma", 0, NodeState::Online},
                                                                 {"delta", 1, NodeState::Offline},
                                                                 {"epsilon", 2, NodeState::Unknown}}));
}

TEST_F(PrvTest, PackagesOfEachSection) {
    // The two states are the package's own and the one seen from beta. pkg_db is Online on alpha
    // and therefore Offline locally, while pkg_web on beta is Online in both. Numbers run on from
    // 0 to 5 across the sections.
    EXPECT_EQ(View(Cluster().GetGroups()), (std::vector<GroupView>{
                                               {"pkg_db", 0, Online, Offline, "alpha"},
                                               {"pkg_web", 1, Online, Online, "beta"},
                                               {"pkg_lost", 2, Unknown, Offline, ""},
                                               {"pkg_batch", 3, Offline, Offline, ""},
                                               {"pkg_mnp", 4, Online, Online, "beta"},
                                               {"pkg_other", 5, Online, Unknown, ""},
                                           }));
    // The node list is read once for each package line.
    EXPECT_EQ(Count(kNodes), 6u);
}

TEST_F(PrvTest, TheMappingDecidesThePackageStateWhenItHasWords) {
    // Without the mapping pkg_db is Online and pkg_lost Unknown; the mapped words turn them into
    // Offline and Online. The differing case of "OFFLINE" and "online" shows that the state words
    // are accepted either way.
    Map("PRV", "up = OFFLINE\nstarting = online\n", "beta");
    const auto groups = View(Cluster().GetGroups());
    ASSERT_EQ(groups.size(), 6u);
    EXPECT_EQ(groups[0].state, Offline);
    EXPECT_EQ(groups[2].state, Online);
    EXPECT_EQ(groups[3].state, Offline);  // "down" is not mapped
}

TEST_F(PrvTest, AMultiNodePackageOnAnUnlistedLocalNodeFailsTheGroupList) {
    // The local node beta is missing from this list, so the multi-node package of the fixture
    // report cannot be matched to it. The whole query fails with 242 instead of returning the
    // other packages.
    Answer(kNodes, "\nNODE  STATUS\nalpha up\n");
    const auto e = Raised([&] { Cluster().GetGroups(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 242u);
    EXPECT_EQ(m_log.Numbers(), std::vector<unsigned>{242});
}

TEST_F(PrvTest, TheMultiNodeScanEndsWithTheReport) {
    // The local state of a multi-node package comes from the verbose report: its heading, the
    // package's line, NODE_NAME, then the nodes. The first two reports stop in the middle of that
    // sequence and must give Unknown without reading past the end. In the last one beta belongs to
    // pkg_x, and the block of pkg_mnp lists just alpha, so beta must not count.
    const struct {
        const char* what;
        std::string report;
        State local;
    } cases[] = {
        {"heading is the last line", "PACKAGE        STATUS\n", Unknown},
        {"NODE_NAME is the last line", "PACKAGE        STATUS\npkg_mnp up\n  NODE_NAME\n", Unknown},
        {"indented lines", "  PACKAGE        STATUS\n  pkg_mnp up\n    NODE_NAME  STATUS\n    beta  up\n", Online},
        {"node of another package",
         "PACKAGE        STATUS\npkg_x up\nNODE_NAME\nbeta\nPACKAGE        STATUS\npkg_mnp up\nNODE_NAME\nalpha\n",
         Unknown},
    };
    Answer(kPackages, "MULTI_NODE_PACKAGES\npkg_mnp up x y\n");
    for (const auto& c : cases) {
        Answer(kVerbose, c.report);
        const auto groups = View(Cluster().GetGroups());
        ASSERT_EQ(groups.size(), 1u) << c.what;
        EXPECT_EQ(groups[0].localState, c.local) << c.what;
    }
}

TEST_F(PrvTest, GroupNodesAreTheNodeNamesOfThePackageConfiguration) {
    Cluster cluster;
    // The keyword must match as a whole word, so NODE_NAMES adds no gamma. The order follows the
    // configuration but the numbers come from the node list, hence beta with 1 before alpha with
    // 0.
    Answer(Conf("pkg db"), "NODE_NAME beta\nNODE_NAME\talpha\nNODE_NAMES gamma\n");
    EXPECT_EQ(View(cluster.GetGroupNodes(String_t("pkg db"))),
              (std::vector<NodeView>{{"beta", 1, NodeState::Offline}, {"alpha", 0, NodeState::Online}}));

    // The asterisk stands for the whole node list and overrides the explicit name: beta appears
    // once, in node list order.
    Answer(Conf("pkg_all"), "NODE_NAME beta\nNODE_NAME *\n");
    EXPECT_EQ(View(cluster.GetGroupNodes(String_t("pkg_all"))),
              (std::vector<NodeView>{{"alpha", 0, NodeState::Online}, {"beta", 1, NodeState::Offline}}));

    // gamma is not in the node list, so it has no number or state to report, and the query fails
    // rather than leaving it out.
    Answer(Conf("pkg_odd"), "NODE_NAME gamma\n");
    const auto e = Raised([&] { cluster.GetGroupNodes(String_t("pkg_odd")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 244u);
    EXPECT_EQ(FirstText(*e), "Can not get node list for group 'pkg_odd' for Parvane CAL.");

    // The node list's own failure reaches the caller unchanged.
    Answer(kNodes, "", 1);
    const auto own = Raised([&] { cluster.GetGroupNodes(String_t("pkg_all")); });
    ASSERT_TRUE(own);
    EXPECT_EQ(FirstNumber(*own), 239u);
    EXPECT_EQ(m_log.Numbers(), (std::vector<unsigned>{244, 239}));
}

TEST_F(PrvTest, VirtualAddressIsTheFirstAddressOfTheRunScript) {
    AddRunScript("/etc/prv/pkg_db/pkg_db.cntl", Fixture("prv/pkg_db.cntl"));
    AddRunScript("/etc/prv/bare.cntl", "IP[0]=10.7.7.7 # primary\n");
    AddRunScript("/etc/prv/none.cntl", "SUBNET[0]=\"10.2.0.0\"\n");
    AddRunScript("/etc/prv/empty.cntl", "IP[0]=\"\"\nIP[0]=\"10.1.1.1\"\n");
    // Expected addresses by configuration text. The unquoted address ends before its trailing
    // comment. A script that is missing or has no IP[0] gives an empty address, and a HALT_SCRIPT
    // line is not followed.
    const struct {
        std::string conf;
        std::string address;
    } cases[] = {
        {Fixture("prv/prvgetconf-p-pkg_db.txt"), "10.2.3.4"},
        {"RUN_SCRIPT /etc/prv/bare.cntl\n", "10.7.7.7"},
        {"RUN_SCRIPT /etc/prv/none.cntl\n", ""},
        {"RUN_SCRIPT /etc/prv/empty.cntl\n", ""},  // the first IP[0] decides
        {"RUN_SCRIPT /etc/prv/missing.cntl\n", ""},
        {"HALT_SCRIPT /etc/prv/bare.cntl\n", ""},
    };
    Cluster cluster;
    for (const auto& c : cases) {
        Answer(Conf("pkg"), c.conf);
        EXPECT_EQ(cluster.GetVirtualIP(String_t("pkg")).Str(), c.address) << c.conf;
    }
    // A failing prvgetconf throws, in contrast to a missing script, which just yields no address.
    Answer(Conf("pkg"), "", 1);
    EXPECT_THROW(cluster.GetVirtualIP(String_t("pkg")), QxConf::ClusterException);
}

// The run script path is whatever prvgetconf prints: only a regular file
// of bounded size is read, and only up to its first address line.
TEST_F(PrvTest, TheRunScriptIsReadOnlyAsARegularFileUpToItsAddressLine) {
    namespace fs = std::filesystem;
    // Creates the parent directories and returns the real path, so that special files can be put
    // exactly where the adapter will look.
    const auto place = [](const std::string& path) {
        const std::string real = QxConfCluster::ClusterFiles::PathOf(String_t(path));
        fs::create_directories(fs::path(real).parent_path());
        return real;
    };
    // Asserted because a missing script also answers with an empty address: if the pipe were not
    // created, its case would pass without testing anything.
    ASSERT_EQ(::mkfifo(place("/etc/prv/fifo.cntl").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", place("/etc/prv/zero.cntl"));
    fs::create_directories(place("/etc/prv/dir.cntl"));
    // One comment line exactly as long as the read limit. Both scripts are therefore larger than
    // the limit in total, so early.cntl shows that size alone does not rule a file out, while in
    // late.cntl the address starts beyond the limit.
    const std::string filler(QxConfCluster::ClusterFiles::kMaxFileBytes, '#');
    AddRunScript("/etc/prv/early.cntl", "IP[0]=\"10.3.3.3\"\n" + filler + "\n");
    AddRunScript("/etc/prv/late.cntl", filler + "\nIP[0]=\"10.4.4.4\"\n");
    const struct {
        const char* script;
        const char* address;
    } cases[] = {
        {"/etc/prv/fifo.cntl", ""},   // would wait for a writer for ever
        {"/etc/prv/zero.cntl", ""},   // would never end
        {"/etc/prv/dir.cntl", ""},
        {"/etc/prv/early.cntl", "10.3.3.3"},  // the rest is never read
        {"/etc/prv/late.cntl", ""},           // past the limit
    };
    Cluster cluster;
    for (const auto& c : cases) {
        Answer(Conf("pkg"), std::string("RUN_SCRIPT ") + c.script + "\n");
        EXPECT_EQ(cluster.GetVirtualIP(String_t("pkg")).Str(), c.address) << c.script;
    }
}

TEST_F(PrvTest, BlankLinesOfTheNodeReportAreNoNodes) {
    // Empty lines and a line of blanks lie around the nodes; beta still gets number 1, so skipped
    // lines use up no number.
    Answer(kNodes, "\nNODE STATUS STATE\n\nalpha up running\n   \nbeta down halted\n\n");
    EXPECT_EQ(View(Cluster().GetNodes()),
              (std::vector<NodeView>{{"alpha", 0, NodeState::Online}, {"beta", 1, NodeState::Offline}}));
}

}  // namespace
}  // namespace QxClusterTest
