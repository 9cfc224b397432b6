#pragma once
// The cluster monitor as the process that serves the node hosts it: the
// monitor's policy operations go through this process's policy operation
// object (its cache and operation lock), and its write-back of the keys of
// "conf.cluster" is delivered to this process's settings handler directly
// (QxConfPar::LocalSettingsTransport), never over the network. Stop ends a
// sleep between passes at once.
//
//   QxConf::ConfigServer server;  server.Start();
//   QxConfCluster::ClusterMonitorHost monitor;  monitor.Start();
//   ...
//   monitor.Stop();  server.Stop();   // the monitor first
//
// Build it after the configuration server (which builds the policy
// operation object); Start, Stop and the destructor from one thread.

#include <QxConfCluster/ClusterMonitor.h>

#include <memory>

namespace QxConfCluster {

class QX_EXPORT ClusterMonitorHost {
public:
    ClusterMonitorHost();
    // Stops a monitor still running.
    ~ClusterMonitorHost();
    ClusterMonitorHost(const ClusterMonitorHost&) = delete;
    ClusterMonitorHost& operator=(const ClusterMonitorHost&) = delete;

    // ClusterMonitor::Start and Stop; Stop of a monitor whose thread ended by
    // itself (622, 270) only waits for it.
    void Start();
    void Stop();
    bool IsRunning() const;

private:
    class Env;
    std::unique_ptr<Env> m_env;
    std::unique_ptr<ClusterMonitor> m_monitor;
};

}  // namespace QxConfCluster
