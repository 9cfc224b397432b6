/*
 * Runs a ClusterMonitor in an environment that gives it an interruptible sleep and hands its
 * settings to a local forwarder. The host owns both, and the monitor holds a reference to the
 * environment. A stop request sets a flag under the mutex and wakes a sleeper.
 */
#include <QxConfCluster/ClusterMonitorHost.h>

#include <QxConfPar/SettingsForwarder.h>

#include "QxConfPar/LocalSettingsTransport.h"
#include "QxConfPar/SettingsForwarderImpl.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace QxConfCluster {

class ClusterMonitorHost::Env : public ClusterMonitor::Env {
public:
    Env()
        : m_settings(new QxConfPar::SettingsForwarderImpl(std::make_shared<QxConfPar::LocalSettingsTransport>())) {}

    void Sleep(long ms) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate ignores spurious wake-ups and lets a sleep that begins after the stop
        // request return at once.
        m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
    }

    // The monitor only ever writes to its own node.
    void SendSettings(const QxMubStr::String_t& host, const QxMubConfig::Configuration_t& config) override {
        m_settings.Set(host, config);
    }

    void StopRequested() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
    }

    // For a monitor started again.
    void Rearm() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
    }

private:
    QxConfPar::SettingsForwarder m_settings;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};

ClusterMonitorHost::ClusterMonitorHost()
    : m_env(std::make_unique<Env>()), m_monitor(std::make_unique<ClusterMonitor>(*m_env)) {}

ClusterMonitorHost::~ClusterMonitorHost() {
    // The monitor's thread uses the env: the monitor goes first.
    m_monitor.reset();
}

void ClusterMonitorHost::Start() {
    // Must come first: with m_stopping still true from the last stop, each Sleep of the new run
    // would return immediately.
    m_env->Rearm();
    m_monitor->Start();
}

void ClusterMonitorHost::Stop() { m_monitor->Stop(); }

bool ClusterMonitorHost::IsRunning() const { return m_monitor->IsRunning(); }

}  // namespace QxConfCluster
