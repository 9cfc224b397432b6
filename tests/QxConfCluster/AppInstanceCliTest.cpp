// qxappinstance against application configuration files and a scripted
// cluster: the instance query, the listings and the configuration check.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace QxClusterTest {
namespace {

const char* const kApp = "qxappinstance";

// "web" runs w1 and "shared" in g1 (online on n1, this node) and w2 in g2
// (offline); "db" runs d1 and "shared" in g2 and, with duplicates, "twice"
// in both groups.
class AppInstanceTest : public CliTest {
protected:
    AppInstanceTest() {
        auto cluster = std::make_shared<CliCluster>();
        // g1 has an active node and an address and g2 has neither, so the tests see both the
        // filled and the empty form of each answer.
        cluster->nodes = {{"n1", 0, NodeState::Online}, {"n2", 1, NodeState::Online}};
        cluster->groups = {{"g1", 0, State::Online, State::Online, "n1", {"n1"}, "10.0.0.1"},
                           {"g2", 1, State::Offline, State::Offline, "", {"n2"}, ""}};
        UseCluster(cluster);
    }

    // Creates the missing directories first, since a stream does not. The stream is a temporary,
    // so the text is flushed and the file closed before the function returns and the tool reads
    // it.
    void WriteFile(const std::string& sub, const std::string& text) {
        const std::filesystem::path path = m_data.Path() / sub;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    // Writes the two sorts of configuration the tool combines: kvoinfo.xml ties each instance to a
    // resource group through its Package, and one file per application holds its commands, agent
    // and templates. With duplicates, "twice" is added to "db" under both g1 and g2.
    void WriteApplications(bool withDuplicates) {
        WriteFile("conf/conf/kvoinfo.xml",
                  std::string("<KVOClusterConfiguration>\n"
                              " <Application><Name>web</Name>\n"
                              "  <Instance><Name>w1</Name><Package>g1</Package></Instance>\n"
                              "  <Instance><Name>w2</Name><Package>g2</Package></Instance>\n"
                              "  <Instance><Name>shared</Name><Package>g1</Package></Instance>\n"
                              " </Application>\n"
                              " <Application><Name>db</Name>\n"
                              "  <Instance><Name>d1</Name><Package>g2</Package></Instance>\n"
                              "  <Instance><Name>shared</Name><Package>g2</Package></Instance>\n") +
                      (withDuplicates ? "  <Instance><Name>twice</Name><Package>g1</Package></Instance>\n"
                                        "  <Instance><Name>twice</Name><Package>g2</Package></Instance>\n"
                                      : "") +
                      " </Application>\n"
                      "</KVOClusterConfiguration>\n");
        // Two start commands are given on purpose: the listing must print both, in the order of
        // the file.
        WriteFile("bin/instrumentation/conf/web.kvo.xml",
                  "<KVOApplicationConfiguration><Application><Name>web</Name>\n"
                  " <StartCommand>/opt/web/start</StartCommand><StartCommand>/opt/web/warm</StartCommand>\n"
                  " <StopCommand>/opt/web/stop</StopCommand><Subagent>webagent</Subagent>\n"
                  " <Template>web-logs</Template>\n"
                  "</Application></KVOApplicationConfiguration>\n");
        // Only a template is given, so the listing of "db" has a policy line and no command or
        // agent lines.
        WriteFile("bin/instrumentation/conf/db.kvo.xml",
                  "<KVOApplicationConfiguration><Application><Template>db-policy</Template>"
                  "</Application></KVOApplicationConfiguration>\n");
    }
};

// One command line with its expected result. A number of 0 means success and compares the output;
// any other number means failure and compares the number and the text.
struct InstanceCase {
    std::vector<std::string> args;
    const char* out;      // with number 0
    unsigned number;      // of the failure
    const char* text;     // its text
};

// googletest uses this operator to print the parameter, so a failing case shows its arguments.
std::ostream& operator<<(std::ostream& os, const InstanceCase& c) {
    for (const std::string& a : c.args) os << " '" << a << "'";
    return os;
}

class InstanceQueryTest : public AppInstanceTest, public ::testing::WithParamInterface<InstanceCase> {};

TEST_P(InstanceQueryTest, AnswersOrFailsPrintingNothing) {
    const InstanceCase& c = GetParam();
    // The duplicates are needed for the "twice" cases; the other instances are not affected by
    // them.
    WriteApplications(true);
    const CliRun run = Run(kApp, c.args);
    EXPECT_EQ(run.err, "");
    if (c.number == 0) {
        // Asserted before the value is read, since dereferencing an empty optional is undefined.
        ASSERT_TRUE(run.code) << run;
        EXPECT_EQ(*run.code, 0);
        EXPECT_EQ(run.out, c.out);
        return;
    }
    // A failure must arrive as an error with its number and not as an exit code, and it must not
    // be counted as an error in the arguments.
    EXPECT_FALSE(run.code) << run;
    EXPECT_FALSE(run.argumentError) << run;
    EXPECT_EQ(run.number, c.number) << run;
    EXPECT_EQ(run.errorText, c.text) << run;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Instances, InstanceQueryTest,
    ::testing::Values(
        InstanceCase{{"-instance", "w1", "-state"}, "Online\n", 0, ""},
        InstanceCase{{"-i", "w2", "-st"}, "Offline\n", 0, ""},
        InstanceCase{{"-i", "w1", "-host"}, "10.0.0.1\n", 0, ""},
        InstanceCase{{"-i", "w2", "-h"}, "None \n", 0, ""},
        // the namespace is looked up in any letter case, the instance name exactly
        InstanceCase{{"-i", "w1", "-st", "-appNamespace", "WEB"}, "Online\n", 0, ""},
        InstanceCase{{"-i", "W1", "-st"}, "", 366, "Instance 'W1' does not exist."},
        // in two applications: only with a namespace
        InstanceCase{{"-i", "shared", "-st"}, "", 669,
                     "Instance Name 'shared' is ambiguous across application namespaces. Use '-an | -appNamespace' "
                     "option and specify the application namespace to resolve the ambguity. Use '-h | -help' "
                     "option for more information."},
        InstanceCase{{"-i", "shared", "-st", "-an", "db"}, "Offline\n", 0, ""},
        InstanceCase{{"-i", "shared", "-h", "-an", "web"}, "10.0.0.1\n", 0, ""},
        // twice in one application: with or without its namespace
        InstanceCase{{"-i", "twice", "-st"}, "", 668,
                     "Instance Name 'twice' is ambiguous within the application namespace 'db'."},
        InstanceCase{{"-i", "twice", "-h", "-an", "DB"}, "", 668,
                     "Instance Name 'twice' is ambiguous within the application namespace 'DB'."},
        InstanceCase{{"-i", "nope", "-st", "-an", "web"}, "", 365,
                     "Instance 'nope' does not exist for application namespace 'web'."},
        InstanceCase{{"-i", "d1", "-st", "-an", "web"}, "", 365,
                     "Instance 'd1' does not exist for application namespace 'web'."},
        InstanceCase{{"-i", "nope", "-h"}, "", 366, "Instance 'nope' does not exist."},
        InstanceCase{{"-i", "w1", "-st", "-an", "nope"}, "", 367, "Application 'nope' does not exist."}));

// Checks the C++ type of each failure, which the number and text compared in InstanceQueryTest do
// not show.
TEST_F(AppInstanceTest, InstanceErrorsHaveTheirExceptionTypes) {
    WriteApplications(true);
    const auto raised = [&](const std::vector<std::string>& args) -> std::string {
        std::vector<std::string> all{"qxappinstance"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<const char*> argv;
        // The pointers refer to the strings in "all", which is complete by now: adding to it later
        // could move the strings and leave the pointers dangling. Both vectors live until the
        // handler has finished.
        for (const std::string& a : all) argv.push_back(a.c_str());
        QxMubRuntime::App_t::Init(static_cast<int>(argv.size()), argv.data());
        // Handlers are tried in order, so the one for the ambiguous names must stay ahead of any
        // base class of that exception.
        try {
            QxConfCluster::ClusterCliHandler().Process();
        } catch (const QxConf::AmbiguousInstanceNamesException&) {
            return "ambiguous";
        } catch (const QxConf::ClusterInstanceException&) {
            return "instance";
        } catch (const QxConf::ClusterApplicationException&) {
            return "application";
        } catch (...) {
            return "other";
        }
        return "none";
    };
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(raised({"-i", "nope", "-st"}), "instance");
    EXPECT_EQ(raised({"-i", "nope", "-st", "-an", "web"}), "instance");
    EXPECT_EQ(raised({"-i", "w1", "-st", "-an", "nope"}), "application");
    // The two ambiguous cases differ: "shared" is in two applications and "twice" is twice in one,
    // yet both raise the same type.
    EXPECT_EQ(raised({"-i", "shared", "-h"}), "ambiguous");
    EXPECT_EQ(raised({"-i", "twice", "-h"}), "ambiguous");
    // Ends the capture begun above and covers all five calls at once: none of them may print
    // before it fails.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// The expected blocks are kept apart so that each listing can be put together from the ones it
// should contain.
const char* const kWebBlock =
    "#Application web\n"
    "start command  /opt/web/start\n"
    "start command  /opt/web/warm\n"
    "stop command   /opt/web/stop\n"
    "custom agent   webagent\n"
    "policy         web-logs\n";
const char* const kW1 =
    "#Instance w1\n"
    "virtual IP   10.0.0.1\n"
    "state          Online\n"
    "active node    n1\n";
// The blank after "None" and the blanks after "active node" are part of the expected output, so an
// editor that strips trailing blanks from string text would break the comparison.
const char* const kW2 =
    "#Instance w2\n"
    "virtual IP   None \n"
    "state          Offline\n"
    "active node    \n";
const char* const kWebShared =
    "#Instance shared\n"
    "virtual IP   10.0.0.1\n"
    "state          Online\n"
    "active node    n1\n";
// Corresponds to db.kvo.xml, which holds nothing but a template.
const char* const kDbBlock =
    "#Application db\n"
    "policy         db-policy\n";
const char* const kD1 =
    "#Instance d1\n"
    "virtual IP   None \n"
    "state          Offline\n"
    "active node    \n";
// Same name as the instance in "web", but this one is in g2, so it is offline and has no address
// or node.
const char* const kDbShared =
    "#Instance shared\n"
    "virtual IP   None \n"
    "state          Offline\n"
    "active node    \n";

struct ListingCase {
    std::vector<std::string> args;
    std::string out;
};

std::ostream& operator<<(std::ostream& os, const ListingCase& c) {
    for (const std::string& a : c.args) os << " '" << a << "'";
    return os;
}

class ListingTest : public AppInstanceTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(ListingTest, ListsApplicationsAndInstances) {
    // Without duplicates, since "twice" would add two more instance blocks to the listings of
    // "db".
    WriteApplications(false);
    const CliRun run = Run(kApp, GetParam().args);
    ASSERT_TRUE(run.code) << run;
    EXPECT_EQ(*run.code, 0);
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, "");
}

// Applications and their instances are expected in the order of kvoinfo.xml, each application's
// block ahead of its instances. The namespace matches in any letter case, so "DB" lists "db".
INSTANTIATE_TEST_SUITE_P(
    Listings, ListingTest,
    ::testing::Values(
        ListingCase{{"-instances"}, std::string(kWebBlock) + kW1 + kW2 + kWebShared + kDbBlock + kD1 + kDbShared},
        ListingCase{{"-is", "-an", "DB"}, std::string(kDbBlock) + kD1 + kDbShared},
        // only what is online here; "db" has nothing online and no block at all
        ListingCase{{"-activeInstances"}, std::string(kWebBlock) + kW1 + kWebShared},
        ListingCase{{"-ai", "-appNamespace", "db"}, ""}));

// The same unknown name gives error 367 in an instance query; a listing instead passes on the text
// of the failed collection lookup.
TEST_F(AppInstanceTest, ListingOfAnUnknownApplicationRaisesTheCollectionError) {
    WriteApplications(false);
    const CliRun run = Run(kApp, {"-is", "-an", "nope"});
    EXPECT_FALSE(run.code) << run;
    EXPECT_EQ(run.errorText, "><No such element [nope] in the collection.");
    EXPECT_EQ(run.out, "");
}

TEST_F(AppInstanceTest, NothingOnlineHereListsNothing) {
    // Only this state changes, and g1 keeps its address and its node n1. That is enough to empty
    // the listing, application blocks included, and the exit code is still 0.
    m_cluster->groups[0].state = State::Offline;
    WriteApplications(true);
    const CliRun run = Run(kApp, {"-ai"});
    ASSERT_TRUE(run.code) << run;
    EXPECT_EQ(*run.code, 0);
    EXPECT_EQ(run.out, "");
}

TEST_F(AppInstanceTest, VerifyConfigWarnsOfDuplicatesWithCodeFour) {
    WriteApplications(true);
    const CliRun run = Run(kApp, {"-verifyConfig"});
    ASSERT_TRUE(run.code) << run;
    // The check itself succeeds, so there is an exit code and no exception; 4 tells a script that
    // duplicates were found. The warning goes to standard output, and standard error stays empty.
    EXPECT_EQ(*run.code, 4);
    EXPECT_EQ(run.out,
              "\nWARNING: Following Application(s) contain more than one instance with the same name.\n"
              "You will not be able to query information about these instances using the 'qxappinstance' tool. "
              "\n\n db:: twice ; \n");
    EXPECT_EQ(run.err, "");
}

TEST_F(AppInstanceTest, VerifyConfigWithoutDuplicatesPrintsNothing) {
    WriteApplications(false);  // "shared" is in two applications, which is no duplicate
    const CliRun run = Run(kApp, {"-vc"});
    // No duplicates means code 0 and no output at all, not even a message of success.
    ASSERT_TRUE(run.code) << run;
    EXPECT_EQ(*run.code, 0);
    EXPECT_EQ(run.out, "");
}

TEST_F(AppInstanceTest, MissingConfigurationPassesTheLoaderError) {
    // The type is spelled out for the first element only: the list's element type is deduced from
    // it, and the bare braces after it could not supply one.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-is"}, {"-vc"}, {"-i", "w1", "-st"}}) {
        // No files were written for this test, so the listing, the check and the instance query
        // must each fail with the same loader error and print nothing.
        const CliRun run = Run(kApp, args);
        EXPECT_FALSE(run.code) << run;
        EXPECT_EQ(run.number, 666u) << run;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(AppInstanceTest, NoClusterIsReportedBeforeTheFilesAreRead) {
    // Without a creator no cluster can be built. The configuration files are absent too, so
    // getting 211 and not the loader's 666 proves that the cluster is checked first.
    ClusterAdapters::SetCreator(Cluster::ClusterType::SC, nullptr);
    const CliRun run = Run(kApp, {"-is"});  // no files either
    EXPECT_FALSE(run.code) << run;
    EXPECT_EQ(run.number, 211u) << run;
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace QxClusterTest
