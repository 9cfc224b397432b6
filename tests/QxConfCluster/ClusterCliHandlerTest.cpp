// The cluster command-line handler: tool names, main options, argument
// counts and sub-options of both tools, and the answers of qxclusterinfo
// against a scripted cluster.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QxClusterTest {
namespace {

// Drives the command-line handler of both tools through Run and compares exit code, output and
// exception with tables of expected results. Argument errors come first and must appear without
// any cluster being detected; then come the answers of qxclusterinfo, its full report and its
// failures. The scripted cluster is shared between test and adapter, so its counters show
// afterwards what the handler asked for. A test that needs a cluster calls UseCluster before Run,
// since detection happens inside the run.
const char* const kInfo = "qxclusterinfo";
const char* const kApp = "qxappinstance";

// Two nodes; g1 online on n1 with an address, g2 offline nowhere without one.
std::shared_ptr<CliCluster> TwoNodeCluster() {
    auto cluster = std::make_shared<CliCluster>();
    cluster->nodes = {{"n1", 0, NodeState::Online}, {"n2", 1, NodeState::Offline}};
    // g2 differs from g1 in each field, so an answer taken from the wrong group shows up. Its
    // address is an empty text rather than the null text, and its active node has an empty name.
    cluster->groups = {{"g1", 7, State::Online, State::Online, "n1", {"n1", "n2"}, "10.0.0.1"},
                       {"g2", 8, State::Offline, State::Offline, "", {"n2"}, ""}};
    return cluster;
}

// A code of 2 stands for a printed usage text and 3 for the version option, which prints nothing
// here. number and text are compared only when code is -1.
struct ArgCase {
    const char* tool;
    std::vector<std::string> args;
    int code;             // -1: an argument error
    unsigned number;      // of the argument error
    const char* text;     // its text
};

// GoogleTest prints the parameter of a failing case with this operator. The quotes keep an empty
// argument visible as ''.
std::ostream& operator<<(std::ostream& os, const ArgCase& c) {
    os << c.tool;
    for (const std::string& a : c.args) os << " '" << a << "'";
    return os;
}

// WithParamInterface adds GetParam to the plain fixture, so CliTest itself can still serve the
// TEST_F tests below.
class CliArgumentTest : public CliTest, public ::testing::WithParamInterface<ArgCase> {};

// None of these may detect the cluster or read a file: the counts and the
// words are checked first.
TEST_P(CliArgumentTest, ChecksArgumentsBeforeAnythingIsDetected) {
    const ArgCase& c = GetParam();
    // The cluster is offered although no case may use it: only then does a built count of 0 prove
    // that the handler did not detect one.
    UseCluster(TwoNodeCluster());
    const CliRun run = Run(c.tool, c.args);
    EXPECT_EQ(run.err, "") << run;
    EXPECT_EQ(m_cluster->built, 0) << run;
    if (c.code < 0) {
        // An empty code means that Process was left by an exception, which Run has turned into
        // number and text.
        EXPECT_FALSE(run.code) << run;
        EXPECT_TRUE(run.argumentError) << run;
        EXPECT_EQ(run.number, c.number) << run;
        EXPECT_EQ(run.errorText, c.text) << run;
        EXPECT_EQ(run.out, "") << run;
        // The checks below read the exit code, which has no value after an exception.
        return;
    }
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(run.code) << run;
    EXPECT_EQ(*run.code, c.code) << run;
    if (c.code == 2) {
        // The std::string makes this a comparison of characters instead of pointers. Two usage
        // texts are enough, since any other tool name in the table ends in an argument error.
        EXPECT_EQ(run.out, std::string(c.tool) == kInfo ? kClusterInfoUsage : kAppInstanceUsage) << run;
    } else {
        EXPECT_EQ(run.out, "") << run;
    }
}

// The counts named in the groups include the tool name. For "-instance", "-i i1 -st" makes 4 and
// adding "-an app" makes 6; "-i i1 -st -an" makes 5 and gets the usage. For "-instances", "-is
// app" makes 3 and is an error, while "-is -an app x" makes 5 and gets the usage. Requests that
// are complete and would need a cluster or a file do not belong here, because the test demands
// that nothing is detected.
INSTANTIATE_TEST_SUITE_P(
    BothTools, CliArgumentTest,
    ::testing::Values(
        // help and version
        ArgCase{kInfo, {}, 2, 0, ""}, ArgCase{kInfo, {"-h"}, 2, 0, ""}, ArgCase{kInfo, {"-help"}, 2, 0, ""},
        ArgCase{kApp, {}, 2, 0, ""}, ArgCase{kApp, {"-h"}, 2, 0, ""}, ArgCase{kApp, {"-help"}, 2, 0, ""},
        ArgCase{kInfo, {"-help", "x"}, -1, 361, "Trailing option(s) with option '-help'."},
        ArgCase{kApp, {"-h", "-st"}, -1, 361, "Trailing option(s) with option '-h'."},
        ArgCase{kInfo, {"-version"}, 3, 0, ""}, ArgCase{kApp, {"-version"}, 3, 0, ""},
        ArgCase{kInfo, {"-version", "x"}, -1, 361, "Trailing option(s) with option '-version'."},
        ArgCase{kInfo, {"-a", "x"}, -1, 361, "Trailing option(s) with option '-a'."},
        ArgCase{kApp, {"-verifyConfig", "x", "y"}, -1, 361, "Trailing option(s) with option '-verifyConfig'."},
        // main options: whole words, letter case included, each tool its own
        ArgCase{kInfo, {"-v"}, -1, 357, "Unknown option '-v'."},
        ArgCase{kInfo, {"-ALL"}, -1, 357, "Unknown option '-ALL'."},
        ArgCase{kInfo, {"-al"}, -1, 357, "Unknown option '-al'."},
        ArgCase{kInfo, {"-instances"}, -1, 357, "Unknown option '-instances'."},
        ArgCase{kApp, {"-all"}, -1, 357, "Unknown option '-all'."},
        ArgCase{kApp, {"-c", "-tp"}, -1, 357, "Unknown option '-c'."},
        ArgCase{kInfo, {""}, -1, 357, "Unknown option ''."},
        // tool names: exactly one of the two
        ArgCase{"QxClusterInfo", {"-all"}, -1, 358, "Unrecognized command line interface tool 'QxClusterInfo'."},
        ArgCase{"qxconfd", {}, -1, 358, "Unrecognized command line interface tool 'qxconfd'."},
        // qxclusterinfo counts
        ArgCase{kInfo, {"-cluster"}, 2, 0, ""}, ArgCase{kInfo, {"-c", "-type", "x"}, 2, 0, ""},
        ArgCase{kInfo, {"-node", "n1"}, 2, 0, ""}, ArgCase{kInfo, {"-n", "n1", "-id", "x"}, 2, 0, ""},
        ArgCase{kInfo, {"-group"}, 2, 0, ""}, ArgCase{kInfo, {"-g", "g1", "-st", "-st"}, 2, 0, ""},
        // qxappinstance "-instance": counts 4 and 6; a word that is no request prints the usage
        ArgCase{kApp, {"-instance", "i1"}, 2, 0, ""}, ArgCase{kApp, {"-i", "i1", "-bogus"}, 2, 0, ""},
        ArgCase{kApp, {"-i", "i1", "-State"}, 2, 0, ""}, ArgCase{kApp, {"-i", "i1", "-an", "app"}, 2, 0, ""},
        ArgCase{kApp, {"-i", "i1", "-st", "-an"}, 2, 0, ""},
        ArgCase{kApp, {"-i", "i1", "-st", "-an", "app", "x"}, 2, 0, ""},
        ArgCase{kApp, {"-i", "i1", "-bogus", "-an", "app"}, 2, 0, ""},
        ArgCase{kApp, {"-i", "i1", "-st", "-ns", "app"}, -1, 357, "Unknown option '-ns'."},
        ArgCase{kApp, {"-i", "i1", "-h", "app", "-an"}, -1, 357, "Unknown option 'app'."},
        // "-instances" and "-activeInstances": counts 2 and 4, count 3 always an error
        ArgCase{kApp, {"-instances", "-an"}, -1, 360, "Application namespace is missing."},
        ArgCase{kApp, {"-ai", "-appNamespace"}, -1, 360, "Application namespace is missing."},
        ArgCase{kApp, {"-is", "app"}, -1, 359, "Expected option '-an' or '-appNamespace'."},
        ArgCase{kApp, {"-activeInstances", "-AN"}, -1, 359, "Expected option '-an' or '-appNamespace'."},
        ArgCase{kApp, {"-is", "app", "-an"}, -1, 357, "Unknown option 'app'."},
        ArgCase{kApp, {"-ai", "-ns", "app"}, -1, 357, "Unknown option '-ns'."},
        ArgCase{kApp, {"-is", "-an", "app", "x"}, 2, 0, ""},
        ArgCase{kApp, {"-ai", "-an", "app", "x", "y"}, 2, 0, ""}));

TEST_F(CliTest, UsageOfAnotherToolValuePrintsNothing) {
    ::testing::internal::CaptureStdout();
    // The cast produces a value that belongs to neither tool. Usage is called directly, without
    // Run, so the test has to capture the output itself.
    QxConfCluster::ClusterCliHandler::Usage(static_cast<QxConfCluster::ClusterCliHandler::eCli>(2));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// The exit code is not part of the case, since each of these requests must end with 0.
struct AnswerCase {
    std::vector<std::string> args;
    const char* out;
};

std::ostream& operator<<(std::ostream& os, const AnswerCase& c) {
    for (const std::string& a : c.args) os << " '" << a << "'";
    return os;
}

class ClusterInfoAnswerTest : public CliTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ClusterInfoAnswerTest, PrintsTheItem) {
    UseCluster(TwoNodeCluster());
    const CliRun run = Run(kInfo, GetParam().args);
    // Stops here if an exception left Process, as the next line dereferences the code.
    ASSERT_TRUE(run.code) << run;
    EXPECT_EQ(*run.code, 0);
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, "");
}

// Long and short spellings of an option must give the same answer. "N2" and "G2" show that these
// lookups ignore letter case, unlike the options themselves. The empty address of g2 is printed as
// "None" with one trailing space.
INSTANTIATE_TEST_SUITE_P(
    Items, ClusterInfoAnswerTest,
    ::testing::Values(
        AnswerCase{{"-cluster", "-type"}, "Sun Cluster (SC)\n"}, AnswerCase{{"-c", "-tp"}, "Sun Cluster (SC)\n"},
        AnswerCase{{"-c", "-name"}, "testcluster\n"}, AnswerCase{{"-c", "-nm"}, "testcluster\n"},
        AnswerCase{{"-c", "-state"}, "Up\n"}, AnswerCase{{"-c", "-st"}, "Up\n"},
        AnswerCase{{"-c", "-nodes"}, "n1\nn2\n"}, AnswerCase{{"-c", "-nds"}, "n1\nn2\n"},
        AnswerCase{{"-c", "-groups"}, "g1\ng2\n"}, AnswerCase{{"-c", "-rgs"}, "g1\ng2\n"},
        AnswerCase{{"-node", "n2", "-id"}, "1\n"}, AnswerCase{{"-n", "N2", "-state"}, "Offline\n"},
        AnswerCase{{"-n", "n1", "-st"}, "Online\n"},
        AnswerCase{{"-group", "g1", "-id"}, "7\n"}, AnswerCase{{"-g", "G2", "-state"}, "Offline\n"},
        AnswerCase{{"-g", "g1", "-st"}, "Online\n"}, AnswerCase{{"-g", "g1", "-localState"}, "Online\n"},
        AnswerCase{{"-g", "g2", "-ls"}, "Offline\n"}, AnswerCase{{"-g", "g1", "-nodes"}, "n1\nn2\n"},
        AnswerCase{{"-g", "g2", "-nds"}, "n2\n"}, AnswerCase{{"-g", "g1", "-virtualIPAddress"}, "10.0.0.1\n"},
        AnswerCase{{"-g", "g2", "-vip"}, "None \n"}, AnswerCase{{"-g", "g1", "-activeNode"}, "n1\n"},
        AnswerCase{{"-g", "g1", "-an"}, "n1\n"},
        // online nowhere: the active node's name is empty, and an empty answer prints nothing
        AnswerCase{{"-g", "g2", "-an"}, ""}));

TEST_F(CliTest, FullReportListsClusterNodesAndGroups) {
    UseCluster(TwoNodeCluster());
    const CliRun run = Run(kInfo, {"-all"});
    ASSERT_TRUE(run.code) << run;
    EXPECT_EQ(*run.code, 0);
    // Each label is padded to 13 columns: "type" gets nine spaces, "local state" two. List items
    // are joined by single spaces with none at the end. The missing address of g2 has two trailing
    // spaces here, one more than in the single answer, and its empty active node leaves only the
    // padded label.
    EXPECT_EQ(run.out,
              "#Cluster\n"
              "type         Sun Cluster (SC)\n"
              "name         testcluster\n"
              "status       Up\n"
              "nodes        n1 n2\n"
              "groups       g1 g2\n"
              "#Node n1\n"
              "state        Online\n"
              "id           0\n"
              "#Node n2\n"
              "state        Offline\n"
              "id           1\n"
              "#Group g1\n"
              "state        Online\n"
              "nodes        n1 n2\n"
              "local state  Online\n"
              "virtual IP   10.0.0.1\n"
              "active node  n1\n"
              "#Group g2\n"
              "state        Offline\n"
              "nodes        n2\n"
              "local state  Offline\n"
              "virtual IP   None  \n"
              "active node  \n");
    // The report asks for the nodes of each group once, in the order of the groups.
    EXPECT_EQ(m_cluster->groupNodesAsked, (std::vector<std::string>{"g1", "g2"}));
}

// A cluster that is down and has no members is still a valid answer: the report keeps the list
// labels but has no node or group block.
TEST_F(CliTest, EmptyClusterHasEmptyListsAndNoBlocks) {
    auto cluster = std::make_shared<CliCluster>();
    cluster->state = Cluster::ClusterState::Down;
    UseCluster(cluster);
    CliRun run = Run(kInfo, {"-a"});
    ASSERT_TRUE(run.code) << run;
    EXPECT_EQ(run.out,
              "#Cluster\n"
              "type         Sun Cluster (SC)\n"
              "name         testcluster\n"
              "status       Down\n"
              "nodes        \n"
              "groups       \n");
    // Asked for alone, an empty list prints nothing at all, not even a line end, and still counts
    // as success.
    for (const char* item : {"-nodes", "-groups"}) {
        run = Run(kInfo, {"-c", item});
        ASSERT_TRUE(run.code) << run;
        EXPECT_EQ(*run.code, 0);
        EXPECT_EQ(run.out, "");
    }
}

// "-state" finds "G2" whatever its case, but "-nodes" hands the typed name straight to the
// adapter. CliAdapter compares exactly, so "G1" yields an empty list and exit code 0 instead of an
// error.
TEST_F(CliTest, GroupNodesAskTheAdapterWithTheNameAsTyped) {
    UseCluster(TwoNodeCluster());
    const CliRun run = Run(kInfo, {"-g", "G1", "-nodes"});
    ASSERT_TRUE(run.code) << run;
    EXPECT_EQ(*run.code, 0);
    EXPECT_EQ(m_cluster->groupNodesAsked, (std::vector<std::string>{"G1"}));
    EXPECT_EQ(run.out, "");  // the scripted product knows only "g1"
}

// number is 357 for an unknown sub-option and 0 for an element that is not in the collection.
struct FailureCase {
    std::vector<std::string> args;
    unsigned number;
    const char* text;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) {
    for (const std::string& a : c.args) os << " '" << a << "'";
    return os;
}

class ClusterInfoFailureTest : public CliTest, public ::testing::WithParamInterface<FailureCase> {};

// The failure leaves Process and nothing is printed, not even part of an
// answer.
TEST_P(ClusterInfoFailureTest, PassesTheFailurePrintingNothing) {
    UseCluster(TwoNodeCluster());
    const CliRun run = Run(kInfo, GetParam().args);
    // Without this check a run that returned normally would show up only through its missing
    // message.
    EXPECT_FALSE(run.code) << run;
    EXPECT_EQ(run.number, GetParam().number) << run;
    EXPECT_EQ(run.errorText, GetParam().text) << run;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(m_cluster->built, 1) << "the cluster is detected before the sub-option is read";
}

// "-ls" and "-vip" are valid for a group but not for a node, so each main option has its own set
// of sub-options. The last two rows use valid sub-options and fail on the element name.
INSTANTIATE_TEST_SUITE_P(
    Items, ClusterInfoFailureTest,
    ::testing::Values(FailureCase{{"-c", "-bogus"}, 357, "Unknown option '-bogus'."},
                      FailureCase{{"-c", "-TYPE"}, 357, "Unknown option '-TYPE'."},
                      FailureCase{{"-n", "n1", "-ls"}, 357, "Unknown option '-ls'."},
                      FailureCase{{"-n", "n1", "-vip"}, 357, "Unknown option '-vip'."},
                      FailureCase{{"-g", "g1", "-localstate"}, 357, "Unknown option '-localstate'."},
                      FailureCase{{"-n", "nx", "-id"}, 0, "><No such element [nx] in the collection."},
                      FailureCase{{"-g", "gx", "-st"}, 0, "><No such element [gx] in the collection."}));

// Run catches by base class and keeps only number and text, so the exact exception types are
// checked here by calling Process directly.
TEST_F(CliTest, UnknownNodeAndGroupRaiseTheirCollectionErrors) {
    UseCluster(TwoNodeCluster());
    // The count of 4 includes the tool name. The fixture's destructor puts the original arguments
    // back.
    QxMubRuntime::App_t::Init(4, std::vector<const char*>{"qxclusterinfo", "-n", "nx", "-st"}.data());
    EXPECT_THROW(QxConfCluster::ClusterCliHandler().Process(), QxConf::ClusterNoNodeException);
    QxMubRuntime::App_t::Init(4, std::vector<const char*>{"qxclusterinfo", "-g", "gx", "-id"}.data());
    EXPECT_THROW(QxConfCluster::ClusterCliHandler().Process(), QxConf::ClusterNoGroupException);
}

// "-c -bogus" gives 357 when a cluster exists; without one the missing cluster, 211, must win.
// argumentError stays false because this is not a mistake in the arguments.
TEST_F(CliTest, NoClusterIsReportedBeforeAWrongSubOption) {
    // No creator for the configured product: nothing is detected.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-all"}, {"-c", "-bogus"}, {"-n", "n1", "-bogus"}, {"-g", "g1", "-id"}}) {
        const CliRun run = Run(kInfo, args);
        EXPECT_FALSE(run.code) << run;
        EXPECT_FALSE(run.argumentError) << run;
        EXPECT_EQ(run.number, 211u) << run;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CliTest, FailingQueryInTheFullReportPrintsNothingOfIt) {
    auto cluster = TwoNodeCluster();
    UseCluster(cluster);
    // The address of g1 is fetched through a new cluster, whose detection
    // now fails: the nodes and groups already collected are not printed.
    ClusterAdapters::SetCreator(Cluster::ClusterType::SC, [cluster]() -> QxConfCluster::ClusterImpl* {
        // The CliAdapter constructor raises built, so the first detection finds 0 and succeeds,
        // and the next one finds 1 and throws.
        if (cluster->built > 0) {
            throw QxConf::ClusterException(QxMubMsg::CreateError_t(String_t("product gone")));
        }
        return new CliAdapter(cluster);
    });
    const CliRun run = Run(kInfo, {"-all"});
    EXPECT_FALSE(run.code) << run;
    // The text of the inner error is the first message of the exception that leaves Process.
    EXPECT_EQ(run.errorText, "product gone");
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace QxClusterTest
