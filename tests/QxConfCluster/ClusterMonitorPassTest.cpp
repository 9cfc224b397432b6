// What a monitor pass does in monitor mode: instance start and stop
// commands, the policies of applications, the policies tied to resource
// groups, and the one status notification.

#include "MonitorTestSupport.h"

#include <gtest/gtest.h>

namespace QxClusterTest {
namespace {

using Argvs = std::vector<std::vector<std::string>>;
using OpsTest::TestPolicy;

using ClusterMonitorPassTest = MonitorTest;

// Commands run when an instance changes between active here and not active here, compared with
// what was seen before; the first pass finds no change. The local node is nodeA, so moving rg_db
// from nodeB to nodeA starts the instance and moving it back stops it. The policies of the
// application's templates are switched along with it, without regard to a change: they are already
// right after the first pass.
TEST_F(ClusterMonitorPassTest, CommandsAndApplicationPoliciesFollowWhereTheInstanceIsActive) {
    WriteCommon(App("db", {{"db one", "rg_db"}}));
    // A key may occur several times, and its commands run in the order written. The template that
    // is not installed must not keep the policy of the other one from being switched.
    WriteApplicationFile("db", {{"Template", "Disk"},
                                {"Template", "Ghost"},  // not installed
                                {"StartCommand", "/opt/db/ctl start $instanceName --as=$instanceName"},
                                {"StartCommand", "/opt/db/missing"},
                                {"StartCommand", "/opt/db/notify \"db is up\""},
                                {"StopCommand", "/opt/db/ctl stop '$instanceName'"}});
    InstallPolicy(TestPolicy().Id("p1").Name("Disk").Status("disabled"));
    // $instanceName is replaced only where it is a whole argument, so "--as=$instanceName" stays
    // as written. The name with its blank remains one argument.
    const std::vector<std::string> start = {"/opt/db/ctl", "start", "db one", "--as=$instanceName"};
    // The double quotes group the words into one argument and are then dropped; the single quotes
    // of the stop command do the same.
    const std::vector<std::string> notify = {"/opt/db/notify", "db is up"};
    const std::vector<std::string> stop = {"/opt/db/ctl", "stop", "db one"};
    // Answers are tied to the complete argument list. Nothing is set up for /opt/db/missing, which
    // is how its start fails.
    m_launcher.Answer(start, "starting\n");
    m_launcher.Answer(notify, "sent\n");
    m_launcher.Answer(stop, "stopping\n");

    Start();  // rg_db online on nodeB
    ASSERT_TRUE(m_env.WaitForPasses(1));
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(StatusOf("p1"), "disabled");

    m_script->groups = {{"rg_db", State::Online, "nodeA"}};
    ASSERT_TRUE(m_env.RunPass());
    // The missing program fails; the command after it still runs.
    EXPECT_EQ(Commands(), (Argvs{start, {"/opt/db/missing"}, notify}));
    // The commands run with LANG set to C, so their output does not depend on the language of the
    // host.
    EXPECT_EQ(m_launcher.Calls()[0].env.at("LANG"), "C");
    EXPECT_EQ(StatusOf("p1"), "enabled");
    // The control message carries the policy type and the id of the changed policy, not its name.
    EXPECT_EQ(m_control.Texts(), std::vector<std::string>{"ENABLE_POLICY:logfile=p1"});

    ASSERT_TRUE(m_env.RunPass());  // still active: nothing runs again
    EXPECT_EQ(Commands().size(), 3u);

    m_script->groups = {{"rg_db", State::Online, "nodeB"}};
    ASSERT_TRUE(m_env.RunPass());
    // The launcher keeps the calls of all passes, so the stop command is the fourth entry after
    // the three of the start.
    EXPECT_EQ(Commands(), (Argvs{start, {"/opt/db/missing"}, notify, stop}));
    EXPECT_EQ(StatusOf("p1"), "disabled");
    EXPECT_EQ(m_control.Texts(),
              (std::vector<std::string>{"ENABLE_POLICY:logfile=p1", "DISABLE_POLICY:logfile=p1"}));

    ASSERT_TRUE(m_env.RunPass());
    EXPECT_EQ(Commands().size(), 4u);
    // Changes made by the monitor are not audited (the test's own listings are).
    for (unsigned number : m_audit->Numbers()) EXPECT_TRUE(number < 630 || number > 633) << number;
    m_monitor.Stop();
}

// Both instances are called x, and one x is active here before and after the swap. Matched by name
// alone the change could be missed or tied to the wrong group; with the group included, one stops
// and the other starts.
TEST_F(ClusterMonitorPassTest, ARepeatedInstanceNameIsMatchedByItsResourceGroup) {
    WriteCommon(App("db", {{"x", "rg_db"}, {"x", "rg_web"}}));
    WriteApplicationFile("db", {{"StartCommand", "/bin/start $instanceName"}, {"StopCommand", "/bin/stop $instanceName"}});
    m_launcher.Answer({"/bin/start", "x"}, "ok\n");
    m_launcher.Answer({"/bin/stop", "x"}, "ok\n");
    // One instance is already active on nodeA when the monitor starts. That is its starting point
    // and not a change, so no start command runs for it.
    m_script->groups = {{"rg_db", State::Online, "nodeA"}, {"rg_web", State::Online, "nodeB"}};

    Start();
    ASSERT_TRUE(m_env.WaitForPasses(1));
    EXPECT_TRUE(Commands().empty());

    m_script->groups = {{"rg_db", State::Online, "nodeB"}, {"rg_web", State::Online, "nodeA"}};
    ASSERT_TRUE(m_env.RunPass());
    // The commands follow the configured order of the instances: rg_db comes first and has left
    // this node, then rg_web, which has arrived.
    EXPECT_EQ(Commands(), (Argvs{{"/bin/stop", "x"}, {"/bin/start", "x"}}));
    m_monitor.Stop();
}

// Without instances there is nothing that could be active or inactive, so p1 keeps its status. The
// db application has an instance that is not active here, and its policy is disabled.
TEST_F(ClusterMonitorPassTest, AnApplicationWithoutInstancesLeavesItsPoliciesAlone) {
    WriteCommon(App("idle", {}) + App("db", {{"db1", "rg_db"}}));
    WriteApplicationFile("idle", {{"Template", "Kept"}});
    WriteApplicationFile("db", {{"Template", "Dropped"}});
    InstallPolicy(TestPolicy().Id("p1").Name("Kept").Status("enabled"));
    InstallPolicy(TestPolicy().Id("p2").Name("Dropped").Status("enabled"));
    Start();  // db1 active elsewhere
    ASSERT_TRUE(m_env.WaitForPasses(1));
    EXPECT_EQ(StatusOf("p1"), "enabled");
    EXPECT_EQ(StatusOf("p2"), "disabled");
    m_monitor.Stop();
}

// A policy is tied by an attribute starting with "HARG:", prefix in exactly this case, followed by
// a group name whose case does not matter. It is enabled when the group is online on this node and
// disabled otherwise, also when no named group exists. An unknown group does not settle the matter
// if a later one is online here: payroll followed by rg_db gives enabled.
TEST_F(ClusterMonitorPassTest, PoliciesTiedToGroupsFollowWhereTheGroupIsOnline) {
    const struct {
        const char* id;
        std::vector<std::string> attributes;
        const char* before;
        const char* after;
    } policies[] = {
        {"noharg", {"HARG:noHARG"}, "disabled", "enabled"},
        {"here", {"owner", "HARG:rg_db"}, "disabled", "enabled"},
        {"ignores-case", {"HARG:RG_DB"}, "disabled", "enabled"},
        {"elsewhere", {"HARG:rg_web"}, "enabled", "disabled"},
        {"offline-here", {"HARG:rg_off"}, "enabled", "disabled"},
        {"no-such-group", {"HARG:payroll"}, "enabled", "disabled"},
        {"unknown-then-here", {"HARG:payroll", "HARG:rg_db"}, "disabled", "enabled"},
        {"already", {"HARG:rg_db"}, "enabled", "enabled"},
        {"untied", {"harg:rg_db", "HARG"}, "disabled", "disabled"},
        // noHARG decides: a group online elsewhere after it changes nothing.
        {"noharg-then-elsewhere", {"HARG:noHARG", "HARG:rg_web"}, "disabled", "enabled"},
        // The configured local name is compared exactly, letter case too.
        {"active-node-in-other-case", {"HARG:rg_upper"}, "enabled", "disabled"},
    };
    for (const auto& p : policies) {
        TestPolicy policy = TestPolicy().Id(p.id).Name(std::string("P-") + p.id).Status(p.before);
        // The tie lies in the attribute's name; its value plays no part.
        for (const auto& a : p.attributes) policy.Attribute(a, "any");
        InstallPolicy(policy);
    }
    m_script->groups = {{"rg_db", State::Online, "nodeA"},
                        {"rg_web", State::Online, "nodeB"},
                        {"rg_off", State::Offline, "nodeA"},
                        {"rg_upper", State::Online, "NODEA"}};
    Start();
    ASSERT_TRUE(m_env.WaitForPasses(1));
    for (const auto& p : policies) EXPECT_EQ(StatusOf(p.id), p.after) << p.id;
    // One notification for the pass: one trigger per policy type and kind.
    const std::vector<QxTest::RecordingControl::Trigger> triggers = m_control.Triggers();
    // Nine policies change, five to enabled and four to disabled, yet only two triggers go out.
    // The policies "already" and "untied" keep their status.
    ASSERT_EQ(triggers.size(), 2u);
    EXPECT_EQ(triggers[0].event, "ENABLE_POLICY:logfile");
    EXPECT_EQ(triggers[1].event, "DISABLE_POLICY:logfile");

    ASSERT_TRUE(m_env.RunPass());  // nothing left to change
    EXPECT_EQ(m_control.Triggers().size(), 2u);
    m_monitor.Stop();
}

// The "-" removes the key, so the active node is compared with this host through the name service
// instead of as plain text. The alias resolves to nodeA and counts as here, while ghost does not
// resolve and counts as elsewhere, which disables its policy without ending the pass.
TEST_F(ClusterMonitorPassTest, GroupsResolveToThisHostWithoutAConfiguredName) {
    Configure({{"CLUSTER_LOCAL_NODENAME", "-"}});
    m_resolver.Add("nodeA-alias", "nodeA", "10.0.0.1");
    InstallPolicy(TestPolicy().Id("alias").Name("Alias").Status("disabled").Attribute("HARG:rg_db", ""));
    InstallPolicy(TestPolicy().Id("unresolved").Name("Unresolved").Status("enabled").Attribute("HARG:rg_web", ""));
    m_script->groups = {{"rg_db", State::Online, "nodeA-alias"}, {"rg_web", State::Online, "ghost"}};
    Start();
    ASSERT_TRUE(m_env.WaitForPasses(1));
    EXPECT_EQ(StatusOf("alias"), "enabled");
    EXPECT_EQ(StatusOf("unresolved"), "disabled");
    m_monitor.Stop();
}

// With no policy installed, reading the policies raises an exception that the pass only traces.
// The notification step still runs and the monitor goes on.
TEST_F(ClusterMonitorPassTest, WithoutPoliciesThePassStillSendsItsNotification) {
    TraceCapture trace;
    // Tracing is switched on before Start because the expected lines are written during the first
    // pass.
    QxMubTrc::TraceObj_t::Configure("conf.cluster=0x1f");
    Start();
    ASSERT_TRUE(m_env.WaitForPasses(1));
    EXPECT_TRUE(trace.Contains("Ignoring exception from config. '"));
    EXPECT_TRUE(trace.Contains("Policy status changes task completed. Sending the notification now."));
    EXPECT_TRUE(m_monitor.IsRunning());
    m_monitor.Stop();
}

// Unlike a failed cluster query, which ends only its pass, this error ends the thread: it returns
// false and 270 is logged.
TEST_F(ClusterMonitorPassTest, APolicyNameTheSelectionRefusesEndsTheMonitor) {
    WriteCommon(App("db", {{"db1", "rg_db"}}));
    WriteApplicationFile("db", {{"Template", "a=b"}});
    Start();
    EXPECT_EQ(m_env.WaitForThreadEnd(), std::optional<bool>(false));
    EXPECT_FALSE(m_monitor.IsRunning());
    EXPECT_EQ(m_log.Numbers(), std::vector<unsigned>{270});
    // A monitor that ended by itself still counts as started, so this Stop is accepted.
    m_monitor.Stop();
}

}  // namespace
}  // namespace QxClusterTest
