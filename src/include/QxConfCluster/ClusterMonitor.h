#pragma once
// The thread that makes this node's policies follow the cluster. A cluster
// host constructs one monitor and calls Start and, before it destroys the
// monitor, Stop.
//
// The thread ("QxConfCluster_ClusterMonitor") first detects the cluster:
// up to "MAX_RETRIES_FOR_CLUSTERUP" attempts (at least 1), 35000 ms apart;
// none succeeding ends it with error 622 in the application log. Then it
// runs one pass every "POLLING_INTERVAL" ms (at least 1; 10000 at first):
//   - "CLUSTER_TYPE", "POLLING_INTERVAL" and "MONITOR_MODE" of
//     "conf.cluster" are reconciled with what the monitor knows; a changed
//     key is written back to this node through the settings client;
//   - in monitor mode, an application instance that became active on this
//     node runs the application's start commands, one that stopped being
//     active its stop commands, and the application's policies are enabled
//     while one of its instances is active here and disabled otherwise;
//   - in monitor mode, every installed policy with "HARG:<group>"
//     attributes is enabled when one of them names "noHARG" or a group
//     online on this node, else disabled; one status notification then
//     carries all changes of the pass.
// A cluster or policy failure ends only its pass (errors 268, 269); any
// other failure ends the thread (error 270). Policy operations run with the
// originator "conf.cluster", which the audit log does not record.

#include <QxConfCluster/Strings.h>

#include <QxMub/Configuration_t.h>
#include <QxMub/Export.h>
#include <QxMub/Runnable_i.h>
#include <QxMub/String_t.h>
#include <QxMub/Thread_t.h>

#include <atomic>
#include <memory>

namespace QxConfCluster {

class Applications;
class ClusterResourceGroups;

class QX_EXPORT ClusterMonitor : public QxMubThread::Runnable_i {
public:
    // What the monitor thread does outside the cluster and the policies:
    // waiting, and sending settings to a node. The real one sleeps on the
    // thread and sends through a new QxConfPar::SettingsForwarder; tests
    // give fakes, and wait on the hooks instead of sleeping.
    class Env {
    public:
        virtual ~Env() = default;
        // Between passes (the polling interval) and detection attempts
        // (35000 ms).
        virtual void Sleep(long ms) = 0;
        // Applies the configuration on the host ("configOp" set).
        virtual void SendSettings(const QxMubStr::String_t& host, const QxMubConfig::Configuration_t& config) = 0;
        // Called on the monitor thread after each pass, before its sleep.
        virtual void PassDone() {}
        // Called by Stop on the host's thread once the loop is told to end,
        // before Stop waits: a sleep in progress may end early.
        virtual void StopRequested() {}
        // Called on the monitor thread as its last act; normalEnd is false
        // when the thread ended on an error (622, 270).
        virtual void ThreadDone(bool normalEnd) { (void)normalEnd; }
    };

    ClusterMonitor();
    // With the caller's env, which must outlive the monitor.
    explicit ClusterMonitor(Env& env);
    // A monitor whose thread still runs is stopped first.
    ~ClusterMonitor() override;
    ClusterMonitor(const ClusterMonitor&) = delete;
    ClusterMonitor& operator=(const ClusterMonitor&) = delete;

    // Starts the thread and returns at once. While a thread was started and
    // not stopped (also when it ended by itself), error 247
    // (QxConf::ClusterMonitorException, logged in monitor mode).
    void Start();
    // Ends the loop and waits for the thread: the rest of its pass and its
    // sleep. Never started (or already stopped): warning 250
    // (QxConf::ClusterMonitorException, logged).
    void Stop();
    // False before Start, after Stop, and once the thread ended by itself.
    bool IsRunning() const;

private:
    QX_NO_EXPORT void Run(const QxMubThread::Thread_t& thread) override;
    QX_NO_EXPORT void Done(bool normalEnd) override;

    // Runs an instance's start or stop commands, each with its first
    // "$instanceName" replaced by the instance name; a failing command is
    // traced and the next one runs.
    QX_NO_EXPORT void ExecuteCommands(Strings commands, const QxMubStr::String_t& instanceName);

    QX_NO_EXPORT void Detect(Applications& previous);
    QX_NO_EXPORT void RunPass(Applications& previous);
    QX_NO_EXPORT void RunMonitorMode(Applications& previous, const QxMubStr::String_t& localName,
                                     bool localConfigured);
    QX_NO_EXPORT bool ReconcileKeys(QxMubConfig::Configuration_t& config, const QxMubStr::String_t& localName);
    QX_NO_EXPORT void FollowApplications(const Applications& current, const Applications& previous);
    QX_NO_EXPORT void FollowClusterAttributes(const ClusterResourceGroups& groups,
                                              const QxMubStr::String_t& localName, bool localConfigured);

    std::unique_ptr<Env> m_ownEnv;
    Env& m_env;
    QxMubThread::Thread_t m_thread;
    // Written by the host's thread, read by the monitor thread once per pass.
    std::atomic<bool> m_running{false};
    QxMubStr::String_t m_typeName;
    int m_interval = 10000;
    bool m_monitorMode = true;
};

}  // namespace QxConfCluster
