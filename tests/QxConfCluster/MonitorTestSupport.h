#pragma once
// What the cluster monitor tests share: an env whose sleeps between passes
// wait for the test, a policy operation object over recording services in
// the test's data root, the command runner and name service replaced, the
// application log recorded, and helpers for the application files and the
// installed policies.
//
//     Start();                  // detection, then the first pass
//     ASSERT_TRUE(m_env.WaitForPasses(1));
//     ... look, change the script ...
//     ASSERT_TRUE(m_env.RunPass());   // one more pass
//     m_monitor.Stop();

#include "ClusterTestSupport.h"

#include <QxConfCluster/ClusterMonitor.h>
#include <QxConfCluster/ClusterTexts.h>

#include <QxConf/AuditLog.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyHeader.h>
#include <QxConf/PolicyOperation.h>
#include <QxConf/Selection.h>

#include <QxMub/ConnectException_t.h>
#include <QxMub/Dir_t.h>
#include <QxMub/Log_t.h>

#include "../policy/PolicyFixture.h"
#include "TraceCapture.h"
#include "FakeLauncher.h"
#include "FakeResolver.h"
#include "PolicyOperationTestAccess.h"
#include "RecordingControl.h"
#include "RecordingLog.h"
#include "RecordingSettingsWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace QxClusterTest {

using QxConfCluster::ClusterMonitor;

// Sleeps between passes return only when the test lets the next pass run
// (or Stop asks); detection sleeps are only recorded. Every wait of the
// test is bounded, so a monitor that never gets there fails the test
// instead of hanging it.
class FakeMonitorEnv : public ClusterMonitor::Env {
public:
    struct Send {
        std::string host;
        std::string nameSpace;
        std::map<std::string, std::string> keys;
    };

    void Sleep(long ms) override {
        std::function<void()> onDetectionSleep;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_sleeps.push_back(ms);
            if (m_passPending) {
                // The pass counts as done once its thread waits here: all it
                // did is in place, nothing moves until the test says so.
                m_passPending = false;
                ++m_passes;
                m_changed.notify_all();
                const int mine = ++m_passSleeps;
                m_changed.wait(lock, [&] { return m_stopping || m_allowed >= mine; });
                return;
            }
            onDetectionSleep = m_onDetectionSleep;
        }
        if (onDetectionSleep) onDetectionSleep();
    }

    void SendSettings(const QxMubStr::String_t& host, const QxMubConfig::Configuration_t& config) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_sendFails) {
            throw QxMubNet::ConnectException_t(QxMubMsg::CreateError_t(QxMubStr::String_t("node refused the call")));
        }
        Send send{host.Str(), config.GetNamespace().Str(), {}};
        for (int i = 0; i < config.GetAttrCount(); ++i) {
            QxMubStr::String_t name, value;
            config.GetAttr(i, name, value);
            send.keys[name.Str()] = value.Str();
        }
        m_sends.push_back(std::move(send));
    }

    void PassDone() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_passPending = true;
    }

    void StopRequested() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_changed.notify_all();
    }

    void ThreadDone(bool normalEnd) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = normalEnd;
        m_changed.notify_all();
    }

    // True once n passes are done in all.
    bool WaitForPasses(int n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kLimit, [&] { return m_passes >= n || m_ended.has_value(); }) &&
               m_passes >= n;
    }
    // Lets the thread leave its sleep and waits for the end of the next pass.
    bool RunPass() {
        int next;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_allowed;
            next = m_passes + 1;
            m_changed.notify_all();
        }
        return WaitForPasses(next);
    }
    // How the thread ended: false on an error; nullopt when it did not.
    std::optional<bool> WaitForThreadEnd() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, kLimit, [&] { return m_ended.has_value(); });
        return m_ended;
    }
    // For a monitor started again after its thread ended.
    void Rearm() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
        m_ended.reset();
        m_passPending = false;
        m_allowed = m_passSleeps;
    }

    void FailSends() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sendFails = true;
    }
    // Runs on the monitor thread in each detection sleep.
    void OnDetectionSleep(std::function<void()> f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onDetectionSleep = std::move(f);
    }

    std::vector<long> Sleeps() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sleeps;
    }
    std::vector<Send> Sends() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sends;
    }
    int Passes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_passes;
    }

private:
    static constexpr std::chrono::seconds kLimit{30};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<long> m_sleeps;
    std::vector<Send> m_sends;
    std::function<void()> m_onDetectionSleep;
    int m_passes = 0;
    int m_passSleeps = 0;
    int m_allowed = 0;
    bool m_passPending = false;
    bool m_stopping = false;
    bool m_sendFails = false;
    std::optional<bool> m_ended;
};

// The application log, recorded for one test.
class RecordedApplicationLog : public QxTest::RecordingLog {
public:
    RecordedApplicationLog() : m_previous(QxMubLog::SetApplicationLog(this)) {}
    ~RecordedApplicationLog() override { QxMubLog::SetApplicationLog(m_previous); }

private:
    QxMubLog::Log_t* m_previous;
};

class MonitorTest : public ClusterTest {
protected:
    MonitorTest() {
        ClusterAdapters::SetRule(ClusterAdapters::Rule::Unix);
        m_script = Register(Cluster::ClusterType::SC);
        AddProductFile(QxConfCluster::DaemonFile(Cluster::ClusterType::SC).Str());
        m_script->groups = {{"rg_db", State::Online, "nodeB"}, {"rg_web", State::Online, "nodeB"}};
        m_resolver.SetLocalName("nodeA");
        m_resolver.Add("nodeA", "nodeA", "10.0.0.1");
        m_resolver.Add("nodeB", "nodeB", "10.0.0.2");
        Configure({});
        WriteCommon("");
        auto audit = std::make_unique<QxTest::RecordingLog>();
        m_audit = audit.get();
        m_auditLog = std::make_unique<QxConf::AuditLog>(std::move(audit));
        QxConf::PolicyOperationTestAccess::Reset({&m_control, &m_worker, m_auditLog.get()});
    }

    ~MonitorTest() override {
        if (m_monitor.IsRunning()) {
            try {
                m_monitor.Stop();
            } catch (...) {
            }
        }
        QxConf::PolicyOperationTestAccess::Reset();
    }

    // "conf.cluster" as the node's defaults: these keys over a complete set
    // (local node nodeA, the detected type, 500 ms, monitor mode on); a key
    // given as "-" is left out.
    void Configure(const std::map<std::string, std::string>& keys) {
        std::map<std::string, std::string> all = {
            {"CLUSTER_TYPE", QxConfCluster::ClusterTypeText(Cluster::ClusterType::SC).Str()},
            {"CLUSTER_LOCAL_NODENAME", "nodeA"},
            {"POLLING_INTERVAL", "500"},
            {"MONITOR_MODE", "TRUE"},
        };
        for (const auto& [key, value] : keys) all[key] = value;
        std::string text = "[conf.server]\nAUDIT_LOGGING = true\n[conf.cluster]\n";
        for (const auto& [key, value] : all) {
            if (value != "-") text += key + " = " + value + "\n";
        }
        WriteDefaults(text);
    }

    static std::filesystem::path InstallRoot() { return QxMubRuntime::Dir_t::InstallRoot().Str(); }

    static void WriteFile(const std::string& relative, const std::string& text) {
        std::filesystem::path path = InstallRoot() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    static void WriteCommon(const std::string& applications) {
        WriteFile("conf/conf/kvoinfo.xml",
                  "<KVOClusterConfiguration>" + applications + "</KVOClusterConfiguration>");
    }
    // One application of the common file; instances as (name, package).
    static std::string App(const std::string& name, const std::vector<std::pair<std::string, std::string>>& instances) {
        std::string text = "<Application><Name>" + name + "</Name>";
        for (const auto& [instance, package] : instances) {
            text += "<Instance><Name>" + instance + "</Name><Package>" + package + "</Package></Instance>";
        }
        return text + "</Application>";
    }
    // The application's own file; entries as (tag, text).
    static void WriteApplicationFile(const std::string& name,
                                     const std::vector<std::pair<std::string, std::string>>& entries) {
        std::string text = "<KVOApplicationConfiguration><Application>";
        for (const auto& [tag, value] : entries) text += "<" + tag + ">" + value + "</" + tag + ">";
        WriteFile("bin/instrumentation/conf/" + name + ".kvo.xml", text + "</Application></KVOApplicationConfiguration>");
    }

    // An installed policy file; call before Start (the policy operation
    // object reads the installed policies when the monitor first asks).
    static void InstallPolicy(const OpsTest::TestPolicy& policy) {
        OpsTest::WritePolicy(std::filesystem::path(QxConf::DirectoryImpl::GetPolicyDirectory().GetPath().Str()) /
                                 policy.type,
                             policy);
    }
    // The cached status of an installed policy.
    static std::string StatusOf(const std::string& id) {
        QxConf::Selection selection;
        selection.SetPolicyId(QxMubStr::String_t(id));
        QxConf::PolicyContainer found =
            QxConf::PolicyOperation::GetInstance()->GetPolicyContainer(QxMubStr::String_t("test"), selection);
        return found.GetPolicyHeader(0).GetStatus().Str();
    }

    // The argument vectors of the commands run so far.
    std::vector<std::vector<std::string>> Commands() const {
        std::vector<std::vector<std::string>> commands;
        for (const auto& call : m_launcher.Calls()) commands.push_back(call.argv);
        return commands;
    }

    void Start() { m_monitor.Start(); }

    std::shared_ptr<Script> m_script;
    QxTest::FakeResolver m_resolver;
    QxTest::FakeLauncher m_launcher;
    QxTest::RecordingControl m_control;
    QxTest::RecordingSettingsWorker m_worker;
    QxTest::RecordingLog* m_audit = nullptr;
    std::unique_ptr<QxConf::AuditLog> m_auditLog;
    RecordedApplicationLog m_log;
    FakeMonitorEnv m_env;
    ClusterMonitor m_monitor{m_env};
};

}  // namespace QxClusterTest
