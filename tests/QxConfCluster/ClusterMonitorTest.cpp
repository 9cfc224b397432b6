// The cluster monitor's life: start and stop, detection, the keys it
// reconciles, and the errors that end it.

#include "MonitorTestSupport.h"

#include <QxConfCluster/ClusterUtil.h>

#include <QxConf/ClusterException.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace QxClusterTest {
namespace {

// The text of the SC type, which is what the monitor writes to CLUSTER_TYPE when the key holds
// something else.
const std::string kScText = "Sun Cluster (SC)";

bool Has(const std::vector<unsigned>& numbers, unsigned number) {
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// Counts lines, not occurrences: the comparison adds 1 for a line that contains the text, however
// often it does.
int CountLines(TraceCapture& trace, const std::string& text) {
    int n = 0;
    for (const auto& line : trace.Lines()) n += line.find(text) != std::string::npos;
    return n;
}

using ClusterMonitorTest = MonitorTest;

// The refused second start leaves the running thread alone. After Stop the thread has ended in the
// regular way, reported as true, and the same monitor object can be started again.
TEST_F(ClusterMonitorTest, StartTwiceIsRefusedAndStopThenStartRunsANewThread) {
    Start();
    ASSERT_TRUE(m_env.WaitForPasses(1));
    EXPECT_TRUE(m_monitor.IsRunning());
    EXPECT_TRUE(QxConfCluster::ClusterBase::GetClusterEnvDetected());
    try {
        m_monitor.Start();
        ADD_FAILURE() << "second start";
    } catch (const QxConf::ClusterMonitorException& e) {
        EXPECT_EQ(FirstNumber(e), 247u);
    }
    EXPECT_TRUE(Has(m_log.Numbers(), 247));

    m_monitor.Stop();
    EXPECT_FALSE(m_monitor.IsRunning());
    EXPECT_EQ(m_env.WaitForThreadEnd(), std::optional<bool>(true));

    // The fake environment has recorded the end of a thread and must be reset before it can serve
    // a new one. Its pass count goes on, so the first pass of the new thread is number 2.
    m_env.Rearm();
    Start();
    ASSERT_TRUE(m_env.WaitForPasses(2));
    EXPECT_TRUE(m_monitor.IsRunning());
    m_monitor.Stop();
}

// Monitor mode is off to show that 250 is logged regardless of it, unlike the failure of a pass.
// The refused stop changes nothing, so the second try gives the same result.
TEST_F(ClusterMonitorTest, StopWithoutStartWarnsAndLogsAlways) {
    Configure({{"MONITOR_MODE", "FALSE"}});
    for (int i = 0; i < 2; ++i) {
        try {
            m_monitor.Stop();
            ADD_FAILURE() << "stopped a monitor that was not started";
        } catch (const QxConf::ClusterMonitorException& e) {
            EXPECT_EQ(FirstNumber(e), 250u);
            EXPECT_EQ(e.GetMessageList()[0].GetSeverity(), QxMubMsg::Severity_e::Warning);
        }
    }
    EXPECT_EQ(m_log.Numbers(), (std::vector<unsigned>{250, 250}));
}

// The number of attempts is the configured value but at least 1, also when the key is missing,
// zero or negative. When all attempts fail, the thread ends with 622 before any pass.
TEST_F(ClusterMonitorTest, DetectionTriesAtLeastOnceAndSleepsBetweenAttempts) {
    const struct {
        const char* retries;  // "-": key not set
        int attempts;
    } cases[] = {{"0", 1}, {"-4", 1}, {"-", 1}, {"3", 3}};
    // Removes the only registered adapter, so each attempt must fail.
    ClusterAdapters::SetCreator(Cluster::ClusterType::SC, nullptr);  // no cluster at all
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retries);
        Configure({{"MAX_RETRIES_FOR_CLUSTERUP", c.retries}});
        // The log belongs to the fixture and is shared by the rows, while environment and monitor
        // are new in each row.
        m_log.Clear();
        TraceCapture trace;
        QxMubTrc::TraceObj_t::Configure("conf.cluster=0x1f");
        FakeMonitorEnv env;
        ClusterMonitor monitor(env);
        monitor.Start();
        EXPECT_EQ(env.WaitForThreadEnd(), std::optional<bool>(false));
        EXPECT_FALSE(monitor.IsRunning());
        EXPECT_EQ(CountLines(trace, "Cluster environment not detected. Error: '"), c.attempts);
        // Sleeps lie only between attempts: 3 attempts give two of 35000, and a single attempt
        // gives none.
        EXPECT_EQ(env.Sleeps(), std::vector<long>(c.attempts - 1, 35000));
        EXPECT_EQ(env.Passes(), 0);
        EXPECT_EQ(m_log.Numbers(), std::vector<unsigned>{622});
        EXPECT_FALSE(QxConfCluster::ClusterBase::GetClusterEnvDetected());

        // Ended by itself, it refuses to start until the host stops it.
        EXPECT_THROW(monitor.Start(), QxConf::ClusterMonitorException);
        monitor.Stop();
    }
}

// An adapter whose constructor fails counts as a failed attempt and is tried again. The hook mends
// it during the sleep after the first attempt, so the second succeeds.
TEST_F(ClusterMonitorTest, DetectionSucceedsOnALaterAttempt) {
    Configure({{"MAX_RETRIES_FOR_CLUSTERUP", "5"}});
    m_script->constructorFails = true;
    m_env.OnDetectionSleep([this] { m_script->constructorFails = false; });
    Start();
    ASSERT_TRUE(m_env.WaitForPasses(1));
    // The 35000 is the wait between attempts, the 500 the polling interval after the first pass.
    EXPECT_EQ(m_env.Sleeps(), (std::vector<long>{35000, 500}));
    EXPECT_TRUE(QxConfCluster::ClusterBase::GetClusterEnvDetected());
    m_monitor.Stop();
}

// An empty or missing type, interval or mode is replaced by a default and written back, and so is
// a foreign type name. An unusable interval is only replaced for the pass: 0 and -20 give a sleep
// of 1 and "soon" gives 10000, with nothing sent.
TEST_F(ClusterMonitorTest, KeysAreReconciledAndWrittenBackToTheLocalNode) {
    using Keys = std::map<std::string, std::string>;
    const struct {
        const char* name;
        // Changes to the base settings, which are the SC text, nodeA, an interval of 500 and mode
        // TRUE; "-" removes a key.
        Keys configured;
        std::vector<Keys> sends;  // the keys of "conf.cluster" in each send (all keys, as changed so far)
        long sleep;
        // The node the settings are sent to. In the last row it comes from the name service, and
        // the local node name, although missing, is not written back.
        std::string host = "nodeA";
    } cases[] = {
        {"all in place", {}, {}, 500},
        {"another type name",
         {{"CLUSTER_TYPE", "Some Other Cluster"}},
         {{{"CLUSTER_TYPE", kScText}, {"CLUSTER_LOCAL_NODENAME", "nodeA"}, {"POLLING_INTERVAL", "500"},
           {"MONITOR_MODE", "TRUE"}}},
         500},
        {"interval empty",
         {{"POLLING_INTERVAL", ""}},
         {{{"CLUSTER_TYPE", kScText}, {"CLUSTER_LOCAL_NODENAME", "nodeA"}, {"POLLING_INTERVAL", "10000"},
           {"MONITOR_MODE", "TRUE"}}},
         10000},
        {"interval zero", {{"POLLING_INTERVAL", "0"}}, {}, 1},
        {"interval negative", {{"POLLING_INTERVAL", "-20"}}, {}, 1},
        {"interval not a number", {{"POLLING_INTERVAL", "soon"}}, {}, 10000},
        {"mode empty",
         {{"MONITOR_MODE", "-"}},
         {{{"CLUSTER_TYPE", kScText}, {"CLUSTER_LOCAL_NODENAME", "nodeA"}, {"POLLING_INTERVAL", "500"},
           {"MONITOR_MODE", "TRUE"}}},
         500},
        {"all three missing, host from the name service",
         {{"CLUSTER_TYPE", "-"}, {"POLLING_INTERVAL", "-"}, {"MONITOR_MODE", "-"}, {"CLUSTER_LOCAL_NODENAME", "-"}},
         {{{"CLUSTER_TYPE", kScText}},
          {{"CLUSTER_TYPE", kScText}, {"POLLING_INTERVAL", "10000"}},
          {{"CLUSTER_TYPE", kScText}, {"POLLING_INTERVAL", "10000"}, {"MONITOR_MODE", "TRUE"}}},
         10000,
         "nodeA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.configured);
        FakeMonitorEnv env;
        ClusterMonitor monitor(env);
        monitor.Start();
        ASSERT_TRUE(env.WaitForPasses(1));
        std::vector<FakeMonitorEnv::Send> sends = env.Sends();
        // Must hold before the loop, which indexes both lists with the same counter.
        ASSERT_EQ(sends.size(), c.sends.size());
        for (std::size_t i = 0; i < sends.size(); ++i) {
            EXPECT_EQ(sends[i].host, c.host);
            EXPECT_EQ(sends[i].nameSpace, "conf.cluster");
            // Each corrected key causes a send of its own that carries the corrections made before
            // it, so the last row sends one, then two, then three keys.
            EXPECT_EQ(sends[i].keys, c.sends[i]);
        }
        EXPECT_EQ(env.Sleeps(), std::vector<long>{c.sleep});
        // The node's keys are not changed by the fake, so every pass finds
        // them odd again.
        ASSERT_TRUE(env.RunPass());
        EXPECT_EQ(env.Sends().size(), 2 * c.sends.size());
        monitor.Stop();
    }
}

// The settings are read again in each pass, so the monitor needs no restart: the sleeps are 500 by
// the old value and 250 by the new one.
TEST_F(ClusterMonitorTest, IntervalAndModeChangesTakeEffectInTheNextPass) {
    Start();
    ASSERT_TRUE(m_env.WaitForPasses(1));
    Configure({{"POLLING_INTERVAL", "250"}, {"MONITOR_MODE", "FALSE"}});
    // Taken after the first pass, because detection and a pass in monitor mode both build
    // adapters.
    const int built = m_script->built;
    ASSERT_TRUE(m_env.RunPass());
    EXPECT_EQ(m_env.Sleeps(), (std::vector<long>{500, 250}));
    EXPECT_EQ(m_script->built, built);  // monitor mode off: no cluster asked
    m_monitor.Stop();
}

// With the mode off, a pass still repairs the keys but starts no command, changes no policy and
// sends no notification. The set-up would give cause for all of these if the mode were on.
TEST_F(ClusterMonitorTest, MonitorModeOffOnlyReconcilesTheKeys) {
    Configure({{"MONITOR_MODE", "FALSE"}, {"CLUSTER_TYPE", ""}});
    WriteCommon(App("db", {{"db1", "rg_db"}}));
    WriteApplicationFile("db", {{"Template", "Disk"}, {"StartCommand", "/opt/db/start"}});
    InstallPolicy(OpsTest::TestPolicy().Id("p1").Name("Disk").Status("disabled"));
    InstallPolicy(OpsTest::TestPolicy().Id("p2").Name("Tied").Status("disabled").Attribute("HARG:noHARG", ""));
    m_script->groups = {{"rg_db", State::Offline, ""}};  // detection sees it offline
    Start();
    ASSERT_TRUE(m_env.WaitForPasses(1));
    // The group arrives on this node after detection, a change that would run the start command in
    // monitor mode.
    m_script->groups = {{"rg_db", State::Online, "nodeA"}};
    ASSERT_TRUE(m_env.RunPass());
    EXPECT_EQ(m_env.Sends().size(), 2u);  // the type name, in each pass
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(StatusOf("p1"), "disabled");
    EXPECT_EQ(StatusOf("p2"), "disabled");
    EXPECT_TRUE(m_control.Triggers().empty());
    EXPECT_EQ(m_script->built, 1);  // detection only
    m_monitor.Stop();
}

// The empty interval forces a send, which fails. This error is not confined to its pass: 270 is
// logged, the thread ends with false, and the first pass is never completed.
TEST_F(ClusterMonitorTest, AFailedSettingsSendEndsTheMonitor) {
    Configure({{"POLLING_INTERVAL", ""}});
    m_env.FailSends();
    Start();
    EXPECT_EQ(m_env.WaitForThreadEnd(), std::optional<bool>(false));
    EXPECT_FALSE(m_monitor.IsRunning());
    EXPECT_EQ(m_env.Passes(), 0);
    ASSERT_EQ(m_log.Numbers(), std::vector<unsigned>{270});
    EXPECT_NE(m_log.Records()[0].Format().Str().find("node refused the call"), std::string::npos);
    // The ended monitor still counts as started, so it has to be stopped before a new start.
    EXPECT_THROW(m_monitor.Start(), QxConf::ClusterMonitorException);
    m_monitor.Stop();
}

// A failed group query costs only the pass it happens in. It is logged as 268, and the thread goes
// on to the next pass.
TEST_F(ClusterMonitorTest, AClusterFailureEndsOnlyItsPass) {
    Start();
    ASSERT_TRUE(m_env.WaitForPasses(1));
    // failFrom is the number of the first group query that fails. With 1, all queries from here on
    // fail, whatever was counted before.
    m_script->failFrom = 1;
    ASSERT_TRUE(m_env.RunPass());
    EXPECT_TRUE(m_monitor.IsRunning());
    ASSERT_EQ(m_log.Numbers(), std::vector<unsigned>{268});
    EXPECT_NE(m_log.Records()[0].Format().Str().find("group query failed"), std::string::npos);

    // Not logged while the node's monitor mode is off, and still no end.
    m_log.Clear();
    Configure({{"MONITOR_MODE", "FALSE"}});
    ASSERT_TRUE(m_env.RunPass());
    EXPECT_TRUE(m_log.Numbers().empty());
    m_monitor.Stop();
}

// The environment is declared outside the block because the monitor refers to it and its thread
// uses it until the end. The destructor has to end the thread in the regular way, hence true.
TEST_F(ClusterMonitorTest, ADestroyedMonitorStopsItsThread) {
    FakeMonitorEnv env;
    {
        ClusterMonitor monitor(env);
        monitor.Start();
        ASSERT_TRUE(env.WaitForPasses(1));
    }
    EXPECT_EQ(env.WaitForThreadEnd(), std::optional<bool>(true));
}

// One reading of the key: the monitor acts in a pass exactly when the
// failure of that pass is logged as one of monitor mode.
TEST_F(ClusterMonitorTest, TheMonitorAndItsLogReadMonitorModeAlike) {
    // The words for on are accepted in any letter case shown here, and a word that is not
    // recognised means off. This differs from a missing key, which is replaced by TRUE.
    const struct {
        const char* word;
        bool on;
    } cases[] = {{"TRUE", true}, {"yes", true}, {"On", true}, {"1", true}, {"FALSE", false},
                 {"off", false}, {"0", false}, {"maybe", false}, {"ture", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Configure({{"MONITOR_MODE", c.word}});
        m_log.Clear();
        // The count goes back to 0 so that the limit set next is counted from this row's detection
        // and not from the queries of earlier rows.
        m_script->groupQueries = 0;
        m_script->failFrom = 2;  // detection's query passes, the pass's fails
        const int built = m_script->built;
        FakeMonitorEnv env;
        ClusterMonitor monitor(env);
        monitor.Start();
        ASSERT_TRUE(env.WaitForPasses(1));
        // Detection builds one adapter in either mode, so built + 1 is the count when the pass
        // asks nothing. Only a pass in monitor mode builds more.
        EXPECT_EQ(m_script->built > built + 1, c.on) << "the pass asked the cluster";
        EXPECT_EQ(Has(m_log.Numbers(), 268), c.on) << "the pass's failure logged";
        // The utility must read the key the same way as the thread and the log do, or the three
        // would disagree about a word such as "ture".
        EXPECT_EQ(QxConfCluster::ClusterUtil::IsMonitorMode(), c.on);
        monitor.Stop();
    }
}

}  // namespace
}  // namespace QxClusterTest
