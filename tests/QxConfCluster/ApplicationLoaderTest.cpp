// Loading the application configuration files into Applications.

#include "ClusterTestSupport.h"

#include <QxConfCluster/Application.h>
#include <QxConfCluster/Applications.h>
#include <QxConfCluster/ClusterTexts.h>
#include <QxConfCluster/Instance.h>
#include <QxConfCluster/Instances.h>
#include <QxConfCluster/Strings.h>

#include <QxMub/Dir_t.h>
#include <QxMub/File_t.h>
#include <QxMub/FileNotFoundException_t.h>

#include "TraceCapture.h"
#include "FakeResolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace QxClusterTest {
namespace {

using QxConfCluster::Application;
using QxConfCluster::Applications;
using QxConfCluster::ClusterResourceGroups;
using QxConfCluster::Instance;
using QxConfCluster::Strings;
using IState = Instance::InstanceState;
namespace fs = std::filesystem;

// Copies the entries by index into a plain vector, so one comparison checks count, order and
// repeats together.
std::vector<std::string> Texts(const Strings& strings) {
    std::vector<std::string> texts;
    for (int i = 0; i < strings.Count(); ++i) texts.push_back(strings[i].Str());
    return texts;
}

// Reads by index because lookup by name throws for a duplicated name, and the tests need to see
// repeats such as db1, db2, db1.
std::vector<std::string> InstanceNames(const Application& app) {
    std::vector<std::string> names;
    for (int i = 0; i < app.GetInstances().Count(); ++i) names.push_back(app.GetInstances()[i].GetName().Str());
    return names;
}

// Sets up a scripted SC cluster with two nodes and an install root that the tests fill with
// configuration files. A test writes its files first and then calls Load() or LoadConfig(), since
// everything is read during the load.
class ApplicationLoaderTest : public ClusterTest {
protected:
    ApplicationLoaderTest() {
        ClusterAdapters::SetRule(ClusterAdapters::Rule::Unix);
        m_script = Register(Cluster::ClusterType::SC);
        // rg_db is active on the configured local node and rg_web on the other one, so one group
        // is local and one is remote in every test that keeps these defaults.
        m_script->groups = {{"rg_db", State::Online, "nodeA"}, {"rg_web", State::Online, "nodeB"}};
        ConfigureLocalNode("nodeA");
        m_resolver.SetLocalName("nodeA");
        // The full name differs from the short one on purpose: an instance reports nodeA when the
        // node name is configured and nodea.example.com when it has to be resolved.
        m_resolver.Add("nodeA", "nodea.example.com", "10.0.0.1");
        m_resolver.Add("nodeB", "nodeb.example.com", "10.0.0.2");
    }

    // Writes the whole defaults text on every call, so the cluster type has to be repeated each
    // time. An empty name leaves the CLUSTER_LOCAL_NODENAME line out, which makes new instances
    // resolve this machine instead.
    void ConfigureLocalNode(const std::string& name) {
        std::string text = "[conf.cluster]\nCLUSTER_TYPE = " + QxConfCluster::ClusterTypeText(Cluster::ClusterType::SC).Str() + "\n";
        if (!name.empty()) text += "CLUSTER_LOCAL_NODENAME = " + name + "\n";
        WriteDefaults(text);
    }

    static fs::path InstallRoot() { return fs::path(QxMubRuntime::Dir_t::InstallRoot().Str()); }

    // A fixture tree of tests/data/cluster/apps as the install root's content.
    static void InstallFixture(const std::string& name) {
        // Merges the fixture into the root: files of the same name are replaced, while other files
        // already there stay.
        fs::copy(fs::path(QX_TEST_DATA_DIR) / "cluster" / "apps" / name, InstallRoot(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    // A file below the install root.
    static void Write(const std::string& relative, const std::string& text) {
        fs::path path = InstallRoot() / relative;
        // An ofstream does not create directories, and a failed open would go unnoticed here, so
        // the parents must exist first.
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before a following load. Opening truncates, so a second Write to the same path replaces
        // the file.
        std::ofstream(path) << text;
    }

    // Adds the root element that the loader expects. Tests that need a wrong or broken root call
    // Write() with the whole text instead.
    static void WriteCommon(const std::string& body) {
        Write("conf/conf/kvoinfo.xml", "<KVOClusterConfiguration>" + body + "</KVOClusterConfiguration>");
    }
    // Returns the text without writing it, so that the failure table can hold complete application
    // files, good and bad, side by side.
    static std::string AppFile(const std::string& body) {
        return "<KVOApplicationConfiguration>" + body + "</KVOApplicationConfiguration>";
    }
    // Uses the directory the loader tries first; bin/instrumentation/ itself is the second place.
    static void WriteApplicationFile(const std::string& app, const std::string& body) {
        Write("bin/instrumentation/conf/" + app + ".kvo.xml", AppFile(body));
    }
    // The instances argument is finished XML, normally one or more Inst() results joined together.
    // Nothing is escaped, so names must be valid XML text.
    static std::string App(const std::string& name, const std::string& instances = "") {
        return "<Application><Name>" + name + "</Name>" + instances + "</Application>";
    }
    // The package is the name of the resource group the instance belongs to; a package that
    // matches no group of the script makes the load fail.
    static std::string Inst(const std::string& name, const std::string& package) {
        return "<Instance><Name>" + name + "</Name><Package>" + package + "</Package></Instance>";
    }

    // Lets exceptions pass to the test, which then has no collection to look at. Tests that check
    // what a failed load leaves behind declare their own Applications and call LoadConfig()
    // directly. The Cluster is a local, so it is gone when the caller reads the result.
    Applications Load() {
        Applications apps;
        Cluster cluster;
        apps.LoadConfig(cluster, cluster.GetGroups());
        return apps;
    }

    static std::string CommonPath() {
        return AbsolutePath("conf/conf/kvoinfo.xml");
    }
    // Builds the path with the Dir_t and File_t classes rather than std::filesystem, to get the
    // spelling that the loader's messages and traces are compared with.
    static std::string AbsolutePath(const std::string& relative) {
        return QxMubIo::File_t(QxMubRuntime::Dir_t::Path(3, String_t(relative))).GetAbsolutePath().Str();
    }

    // Tests replace its groups before a load to change what the cluster reports, and read its
    // groupQueries afterwards.
    std::shared_ptr<Script> m_script;
    QxTest::FakeResolver m_resolver;
};

TEST_F(ApplicationLoaderTest, ReadsApplicationsListsAndInstancesInFileOrder) {
    InstallFixture("basic");
    TraceCapture trace;
    // The topic has to be switched on before Load(), because the messages checked below are
    // written during the load.
    QxMubTrc::TraceObj_t::Configure("conf.cluster=0x1f");
    Applications apps = Load();

    ASSERT_EQ(apps.Count(), 2);
    Application db = apps[0];
    EXPECT_EQ(db.GetName(), "db");
    EXPECT_EQ(Texts(db.GetPolicyHeaders()), (std::vector<std::string>{"db_logfile", "db_process"}));
    EXPECT_EQ(Texts(db.GetCustomAgents()), std::vector<std::string>{"dbagent"});
    EXPECT_EQ(Texts(db.GetStartActions()),
              (std::vector<std::string>{"/opt/db/bin/dbctl start $instanceName", "/opt/db/bin/dbmon --attach"}));
    EXPECT_EQ(Texts(db.GetStopActions()), std::vector<std::string>{"/opt/db/bin/dbctl stop $instanceName"});
    // Instances in any position among the other children, in file order.
    EXPECT_EQ(InstanceNames(db), (std::vector<std::string>{"db1", "db2"}));

    // A package in another letter case finds the group.
    Instance db2 = db.GetInstances()[1];
    EXPECT_EQ(db2.GetResourceGroup().GetName(), "rg_web");
    EXPECT_EQ(db2.GetActiveNode().GetName(), "nodeB");
    // The local host is the node the test runs as, not the node where the group is active, so it
    // stays nodeA although db2 runs on nodeB.
    EXPECT_EQ(db2.GetLocalHost(), "nodeA");

    // web.kvo.xml is only in bin/instrumentation/.
    Application web = apps[1];
    EXPECT_EQ(Texts(web.GetPolicyNames()), std::vector<std::string>{"web_access"});
    // A miss in the first place is only traced. The load goes on to the second place and fails
    // only if the file is missing there too.
    EXPECT_TRUE(trace.Contains("Could not find file: " + AbsolutePath("bin/instrumentation/conf/web.kvo.xml")));
    EXPECT_TRUE(trace.Contains("Loading config from file: '" + CommonPath() + "'."));

    String_t text("untouched");
    EXPECT_FALSE(apps.AreAmbiguousInstancesPresent(text));
    // The duplicate list starts with one separator and gets each name followed by another. A list
    // equal to the bare separator therefore means that no duplicates were found; with y in it, it
    // would read ~@$#%~y~@$#%~.
    EXPECT_EQ(apps.GetImpl()->GetSeparator(), "~@$#%~");
    EXPECT_EQ(apps.GetImpl()->GetDuplicateList(), "~@$#%~");
}

TEST_F(ApplicationLoaderTest, RepeatedApplicationCollectsInstancesAndReadsItsFileAgain) {
    InstallFixture("repeat");
    Applications apps = Load();

    // Three or more elements can give two applications: a repeated name is merged into the entry
    // that exists, and web keeps the index after it.
    ASSERT_EQ(apps.Count(), 2);
    Application db = apps[0];
    EXPECT_EQ(apps[1].GetName(), "web");
    EXPECT_EQ(InstanceNames(db), (std::vector<std::string>{"db1", "db2", "db1"}));
    // The application file is read once for each element, and its entries are appended without a
    // check for repeats, so every header and action appears twice.
    EXPECT_EQ(Texts(db.GetPolicyHeaders()), (std::vector<std::string>{"db_logfile", "db_logfile"}));
    EXPECT_EQ(Texts(db.GetStartActions()), (std::vector<std::string>{"dbctl start", "dbctl start"}));
    // db1 of the second element repeats the db1 of the first.
    EXPECT_TRUE(db.IsInstanceAmbiguous(String_t("db1")));
    // The collection's list holds names shared by different applications. A repeat inside one
    // application, even across two of its elements, belongs to that application's list alone.
    EXPECT_FALSE(apps.IsInstanceAmbiguous(String_t("db1")));
}

TEST_F(ApplicationLoaderTest, DuplicateInstanceNamesWithinAndAcrossApplications) {
    InstallFixture("duplicates");
    Applications apps = Load();

    ASSERT_EQ(apps.Count(), 2);
    Application a = apps[0];
    Application b = apps[1];
    // There are two separate scopes: x is repeated inside A and is known to A only, while y occurs
    // once in each application and is known to the collection only.
    EXPECT_TRUE(a.IsInstanceAmbiguous(String_t("x")));
    EXPECT_FALSE(apps.IsInstanceAmbiguous(String_t("x")));
    EXPECT_TRUE(apps.IsInstanceAmbiguous(String_t("y")));
    EXPECT_FALSE(a.IsInstanceAmbiguous(String_t("y")));
    EXPECT_FALSE(b.IsInstanceAmbiguous(String_t("y")));
    EXPECT_FALSE(apps.IsInstanceAmbiguous(String_t("z")));

    try {
        // Lookup by name consults the application's duplicate list and refuses x rather than
        // picking one of the two instances.
        a.GetInstances()[String_t("x")];
        ADD_FAILURE() << "no ambiguity error";
    } catch (const QxConf::AmbiguousInstanceNamesException& e) {
        EXPECT_EQ(FirstNumber(e), 673u);
    }
    // Being ambiguous across applications does not block a lookup inside one of them, and the
    // lookup ignores letter case.
    EXPECT_EQ(b.GetInstances()[String_t("Y")].GetResourceGroup().GetName(), "rg_web");

    String_t text;
    EXPECT_TRUE(apps.AreAmbiguousInstancesPresent(text));
    // Each application with repeats contributes its name, two colons, its names between blanks,
    // and then a semicolon and a blank. y is absent because the text covers only repeats within an
    // application.
    EXPECT_EQ(text, "A:: x ; ");
}

// A repeated element continues its application: the duplicates found in
// the first element stay known after the second.
TEST_F(ApplicationLoaderTest, ARepeatedApplicationKeepsItsDuplicateList) {
    WriteCommon(App("db", Inst("x", "rg_db") + Inst("x", "rg_web")) + App("db", Inst("y", "rg_db")));
    WriteApplicationFile("db", "<Application><Name>db</Name></Application>");
    Applications apps = Load();
    ASSERT_EQ(apps.Count(), 1);
    Application db = apps[0];
    EXPECT_EQ(InstanceNames(db), (std::vector<std::string>{"x", "x", "y"}));
    EXPECT_TRUE(db.IsInstanceAmbiguous(String_t("x")));
    EXPECT_FALSE(db.IsInstanceAmbiguous(String_t("y")));
    // The lookup throws only while x is in the list. Had the second element started a fresh list,
    // this would quietly return one of the two instances.
    EXPECT_THROW(db.GetInstances()[String_t("x")], QxConf::AmbiguousInstanceNamesException);
}

TEST_F(ApplicationLoaderTest, EmptyCommonFileGivesNoApplications) {
    WriteCommon("");
    Applications apps = Load();
    EXPECT_EQ(apps.Count(), 0);
    String_t text("untouched");
    EXPECT_FALSE(apps.AreAmbiguousInstancesPresent(text));
    // The collection resets the caller's text even when it answers false, whereas a single
    // application leaves the text alone.
    EXPECT_EQ(text, "");
}

TEST_F(ApplicationLoaderTest, InstanceStateFollowsGroupAndLocalNode) {
    // The loader needs a file for every application it meets, even when there is nothing to say in
    // it.
    WriteApplicationFile("app", "<Application/>");
    // Two ways of finding the state. With a configured name the active node is compared as exact
    // text and the group's own state decides. Without one the active node is resolved and compared
    // with this machine, and an offline group still counts as online there: Offline on nodeA gives
    // Offline when configured but Online when resolved.
    const struct {
        const char* name;
        std::string localNode;  // CLUSTER_LOCAL_NODENAME; empty: this machine's address
        State groupState;
        std::string activeNode;
        IState expected;
    } cases[] = {
        {"configured, online here", "nodeA", State::Online, "nodeA", IState::Online},
        {"configured, offline here", "nodeA", State::Offline, "nodeA", IState::Offline},
        {"configured, unknown", "nodeA", State::Unknown, "nodeA", IState::Unknown},
        {"configured, online elsewhere", "nodeA", State::Online, "nodeB", IState::Offline},
        {"configured name is exact text", "nodeA", State::Online, "NODEA", IState::Offline},
        {"resolved, online here", "", State::Online, "nodeA", IState::Online},
        {"resolved, offline here counts too", "", State::Offline, "nodeA", IState::Online},
        {"resolved, unknown", "", State::Unknown, "nodeA", IState::Unknown},
        {"resolved, elsewhere", "", State::Online, "nodeB", IState::Offline},
        {"resolved, online nowhere", "", State::Offline, "", IState::Offline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the load, because an instance takes its local host when it is created.
        ConfigureLocalNode(c.localNode);
        m_script->groups = {{"rg", c.groupState, c.activeNode}};
        WriteCommon(App("app", Inst("i", "rg")));
        Applications apps = Load();
        ASSERT_EQ(apps.Count(), 1);
        Instance instance = apps[0].GetInstances()[0];
        EXPECT_EQ(instance.GetState(), c.expected);
        EXPECT_EQ(instance.GetLocalHost(), c.localNode.empty() ? "nodea.example.com" : c.localNode);
    }
}

// What a failed load raises, and which applications it leaves.
struct Failure {
    const char* name;
    std::string common;        // kvoinfo.xml body inside the root; unset: see commonFile
    std::string commonFile;    // whole kvoinfo.xml when set (and common is ignored)
    std::string appFile;       // app.kvo.xml in the first place
    unsigned number;           // first message
    std::string inText;        // a piece of the first message's text
    // Counts the applications completed before the failing element. The one being read when the
    // error occurs is not kept, so a good application followed by a bad one leaves 1.
    int appsLeft;
};

TEST_F(ApplicationLoaderTest, FailuresEndTheLoadWithTheirMessages) {
    // Placed ahead of the faulty part in some cases, to show that an application already loaded
    // survives the failure.
    const std::string ok = App("ok", Inst("o1", "rg_db"));
    const std::string good = AppFile("<Application/>");
    const Failure cases[] = {
        {"first tag of kvoinfo.xml", "", "<Clusters>" + App("app") + "</Clusters>", good, 346, "kvoinfo.xml", 0},
        {"unknown child of the root, after valid ones", ok + "<Comment>x</Comment>", "", good, 347,
         "Unknown tag 'Comment' in configuration file '" + CommonPath() + "'", 1},
        {"first tag of the application file", ok + App("app"), "", "<Application/>", 348,
         AbsolutePath("bin/instrumentation/conf/app.kvo.xml"), 1},
        {"first child of the application file", App("app"), "", AppFile("<Setup/>"), 347,
         "Unknown tag 'Setup' in configuration file '" + AbsolutePath("bin/instrumentation/conf/app.kvo.xml"), 0},
        {"unknown tag inside Application", App("app"), "",
         AppFile("<Application><Description>d</Description></Application>"), 347, "Unknown tag 'Description'", 0},
        {"package without group", ok + App("app", Inst("i", "payroll")), "", good, 349,
         "Resource group 'payroll' does not exist", 1},
        {"application name not plain", App("../../etc/app"), "", good, 351, "", 0},
        {"application file root without child", App("app"), "", AppFile(""), 351, "", 0},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the application files of the previous case from both places, which is why the
        // file for ok is written again on each pass.
        fs::remove_all(InstallRoot() / "bin");
        WriteApplicationFile("ok", "<Application/>");
        if (c.commonFile.empty()) {
            WriteCommon(c.common);
        } else {
            Write("conf/conf/kvoinfo.xml", c.commonFile);
        }
        // Goes through Write() because appFile is the whole text with its own root, which some
        // cases get wrong deliberately.
        Write("bin/instrumentation/conf/app.kvo.xml", c.appFile);
        // Declared outside the try block so that its count can still be read after the exception.
        Applications apps;
        Cluster cluster;
        try {
            apps.LoadConfig(cluster, cluster.GetGroups());
            ADD_FAILURE() << "loaded";
        } catch (const QxConf::ClusterParserException& e) {
            EXPECT_EQ(FirstNumber(e), c.number);
            EXPECT_NE(FirstText(e).find(c.inText), std::string::npos) << FirstText(e);
        }
        EXPECT_EQ(apps.Count(), c.appsLeft);
    }
}

// Errors from the XML tree leave the loader with their own type and number; they are not turned
// into a ClusterParserException as the loader's own checks are.
TEST_F(ApplicationLoaderTest, TreeErrorsPassUnchanged) {
    const struct {
        const char* name;
        std::string common;
        unsigned number;
        std::string inText;
    } cases[] = {
        {"instance without Package", "<KVOClusterConfiguration>" + App("app", "<Instance><Name>i</Name></Instance>") +
                                         "</KVOClusterConfiguration>",
         0, "[Package]"},
        {"application without Name", "<KVOClusterConfiguration><Application/></KVOClusterConfiguration>", 0, "[Name]"},
        {"not well-formed", "<KVOClusterConfiguration><Application>", 352, "kvoinfo.xml"},
    };
    // With the application file in place, a missing file cannot be the reason for any of these
    // failures.
    WriteApplicationFile("app", "<Application/>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("conf/conf/kvoinfo.xml", c.common);
        try {
            Load();
            ADD_FAILURE() << "loaded";
        } catch (const QxConf::ClusterXmlDataTreeException& e) {
            EXPECT_EQ(FirstNumber(e), c.number);
            EXPECT_NE(FirstText(e).find(c.inText), std::string::npos) << FirstText(e);
        }
    }
}

TEST_F(ApplicationLoaderTest, MissingFilesRaiseNotFoundWithTheTreesMessageAsDetail) {
    const struct {
        const char* name;
        bool common;
        std::string missing;  // the file the detail names
    } cases[] = {
        {"common file", false, "conf/conf/kvoinfo.xml"},
        {"application file in both places", true, "bin/instrumentation/app.kvo.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a common file left by the previous case, so that the first kind of failure
        // really starts without one.
        fs::remove_all(InstallRoot() / "conf" / "conf");
        if (c.common) WriteCommon(App("app"));
        try {
            Load();
            ADD_FAILURE() << "loaded";
        } catch (const QxMubIo::FileNotFoundException_t& e) {
            // Asserted rather than expected, because the next line takes the first message and its
            // details.
            ASSERT_EQ(FirstNumber(e), 666u);
            const QxMubMsg::MessageList_t& details = e.GetMessageList()[0].GetDetails();
            ASSERT_FALSE(details.IsEmpty());
            EXPECT_EQ(details[0].GetNumber(), 671u);
            // When both places fail, the detail names the second one, the last path tried.
            EXPECT_NE(details[0].GetText().Str().find(AbsolutePath(c.missing)), std::string::npos);
        }
    }
}

TEST_F(ApplicationLoaderTest, FailureBeforeTheRootKeepsThePreviousListsAndEmptiesTheCollection) {
    InstallFixture("duplicates");
    Applications apps = Load();
    ASSERT_TRUE(apps.IsInstanceAmbiguous(String_t("y")));

    Write("conf/conf/kvoinfo.xml", "<Other/>");
    // The two temporary clusters live until the end of the statement, so the groups stay valid
    // throughout the call.
    EXPECT_THROW(apps.LoadConfig(Cluster(), Cluster().GetGroups()), QxConf::ClusterParserException);
    EXPECT_EQ(apps.Count(), 0);
    // The collection is emptied early, but the duplicate list is replaced only after the root tag
    // has been accepted. After a wrong root the old list therefore outlives the applications it
    // was made from.
    EXPECT_TRUE(apps.IsInstanceAmbiguous(String_t("y")));
}

TEST_F(ApplicationLoaderTest, LoadWithoutArgumentsDetectsTheCluster) {
    InstallFixture("basic");
    Applications apps;
    apps.LoadConfig();
    EXPECT_EQ(apps.Count(), 2);
    // One load asks the cluster for its groups once, however many instances are matched against
    // them.
    EXPECT_EQ(m_script->groupQueries, 1);

    // Takes away the creator for the configured cluster type, so detection itself fails before the
    // collection is touched.
    ClusterAdapters::SetCreator(Cluster::ClusterType::SC, nullptr);
    try {
        apps.LoadConfig();
        ADD_FAILURE() << "loaded without a cluster";
    } catch (const QxConf::ClusterException& e) {
        EXPECT_EQ(FirstNumber(e), 211u);
    }
    // Nothing was loaded, so the collection is as before.
    EXPECT_EQ(apps.Count(), 2);
}

}  // namespace
}  // namespace QxClusterTest
