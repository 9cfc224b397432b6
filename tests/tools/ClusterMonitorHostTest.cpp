// qxconfd --cluster-monitor on a node set up as the README says, with a
// stand-in for the cluster product behind QX_SUDO: the monitor follows the
// group, writes its keys back to the node, keeps running, and stops before
// the server.

#include "ChildProcess.h"

#include <PolicyFiles.h>
#include <TempDir.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using QxTest::PutFile;
using QxTest::ReadFile;

// Polls until the condition holds; false after the limit.
bool Eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool Holds(const fs::path& file, const std::string& text) {
    std::error_code ec;
    return fs::exists(file, ec) && ReadFile(file).find(text) != std::string::npos;
}

class ClusterMonitorHostTest : public ::testing::Test {
protected:
    ClusterMonitorHostTest() {
        // What the README asks of a node: the product and this node's name;
        // no MONITOR_MODE, so that the monitor writes it back.
        PutFile(m_root / "conf/mub/config/default_settings.ini",
                "[tlk.http.ext.conf]\nSERVER_PORT = 0\n"
                "[conf.cluster]\nCLUSTER_TYPE = Sun Cluster (SC)\nCLUSTER_LOCAL_NODENAME = nodeA\n"
                "POLLING_INTERVAL = 100\n");
        Answer("scha_cluster_get -O CLUSTERNAME", "suncl\n");
        Answer("scha_cluster_get -O ALL_RESOURCEGROUPS", "rg_db\n");
        Answer("scha_cluster_get -O ALL_NODENAMES", "nodeA\nnodeB\n");
        Answer("scha_resourcegroup_get -O NODELIST -G rg_db", "nodeA\nnodeB\n");
        for (const char* node : {"nodeA", "nodeB"}) {
            Answer(std::string("scha_cluster_get -O NODEID_NODENAME ") + node, node[4] == 'A' ? "1\n" : "2\n");
            Answer(std::string("scha_cluster_get -O NODESTATE_NODE ") + node, "UP\n");
        }
        GroupOnline("nodeB");

        QxTest::PolicyFile policy;
        policy.id = "pol-db";
        policy.name = "DbLog";
        policy.type = "logfile";
        policy.dataName = "db.cfg";
        policy.data = "watch = db\n";
        policy.attribute = "HARG:rg_db=";
        QxTest::WritePolicyFiles(m_root / "datafiles/policies/logfile", policy);
    }

    void Answer(const std::string& command, const std::string& output) { PutFile(m_answers / command, output); }
    void GroupOnline(const std::string& node) {
        for (const char* n : {"nodeA", "nodeB"}) {
            Answer(std::string("scha_resourcegroup_get -O RG_STATE_NODE -G rg_db ") + n,
                   node == n ? "ONLINE\n" : "OFFLINE\n");
        }
        Answer("scha_resourcegroup_get -O RG_STATE -G rg_db", node == "nodeA" ? "ONLINE\n" : "OFFLINE\n");
    }
    fs::path Header() const { return m_root / "datafiles/policies/logfile/pol-db_header.xml"; }

    QxTest::TempDir m_dir{"qxmonitorhost"};
    fs::path m_root = m_dir / "node";
    fs::path m_answers = m_dir / "product";
    fs::path m_trace = m_dir / "trace.log";
};

TEST_F(ClusterMonitorHostTest, TheMonitorFollowsTheGroupWritesItsKeysBackAndStopsFirst) {
    QxToolTest::Background server(QXCONFD_BIN, {"--cluster-monitor"},
                                  {{"QX_DATA_DIR", m_root.string()},
                                   {"QX_SUDO", std::string(QX_CMD_HELPER) + " answer " + m_answers.string()},
                                   {"QX_TRACE", "conf.cluster=0x1f,conf.message=0x11"},
                                   {"QX_TRACE_FILE", m_trace.string()}});
    server.WaitForLine("cluster monitor started", std::chrono::seconds(30));

    // Online elsewhere: the policy tied to the group is disabled, and the
    // monitor's keys reach the node's own settings.
    EXPECT_TRUE(Eventually([&] { return Holds(Header(), "<status>disabled</status>"); })) << ReadFile(Header());
    const fs::path local = m_root / "conf/mub/config/local_settings.ini";
    EXPECT_TRUE(Eventually([&] { return Holds(local, "MONITOR_MODE = TRUE"); }));

    // The group moves here: a later pass of the same monitor enables it.
    GroupOnline("nodeA");
    EXPECT_TRUE(Eventually([&] { return Holds(Header(), "<status>enabled</status>"); })) << ReadFile(Header());
    EXPECT_TRUE(Holds(m_root / "data/ctrl/triggers.log", "")) << "status notifications were sent";

    EXPECT_EQ(server.Stop(SIGTERM), 0) << server.ErrText();
    const std::string trace = ReadFile(m_trace);
    const std::size_t monitorDone = trace.find("Cluster monitor thread done.");
    const std::size_t serverClosed = trace.find("Messenger at address");
    ASSERT_NE(monitorDone, std::string::npos);
    ASSERT_NE(serverClosed, std::string::npos);
    EXPECT_LT(monitorDone, serverClosed) << "the monitor stops before the server";
    EXPECT_EQ(trace.find("Exception in monitor thread."), std::string::npos) << "the monitor never ended early";
}

TEST(ClusterMonitorOption, HelpSaysWhatTheMonitorNeeds) {
    const auto help = QxToolTest::RunProgram(QXCONFD_BIN, {"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* text : {"--cluster-monitor", "conf.cluster", "QX_SUDO"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text << " in\n" << help.out;
}

}  // namespace
