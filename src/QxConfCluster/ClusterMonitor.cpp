/*
 * Runs a background thread that keeps policies and start/stop commands in step with the cluster
 * groups active on this node. Start creates the thread and Run is its body: Detect retries until
 * the cluster answers, then RunPass repeats with a sleep of m_interval until m_running turns
 * false. A pass first reconciles the configuration keys, then, in monitor mode, compares the
 * applications just loaded with those of the previous monitored pass. That earlier state is a
 * local of Run, handed down by reference, so it lasts as long as the thread. Stop or the
 * destructor clears m_running and joins; a new Start needs a Stop first.
 */
#include <QxConfCluster/ClusterMonitor.h>

#include <QxConfCluster/Application.h>
#include <QxConfCluster/Applications.h>
#include <QxConfCluster/Cluster.h>
#include <QxConfCluster/ClusterBase.h>
#include <QxConfCluster/ClusterResourceGroups.h>
#include <QxConfCluster/ClusterTexts.h>
#include <QxConfCluster/ClusterUtil.h>
#include <QxConfCluster/Cmd.h>
#include <QxConfCluster/Instance.h>
#include <QxConfCluster/Instances.h>

#include "ClusterConfig.h"
#include "CommandLine.h"

#include <QxConfPar/SettingsForwarder.h>

#include <QxConf/ClusterException.h>
#include <QxConf/ConfException.h>
#include <QxConf/PolicyAttribute.h>
#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyForwarder.h>
#include <QxConf/PolicyHeader.h>
#include <QxConf/PolicyOperation.h>
#include <QxConf/Report.h>
#include <QxConf/Selection.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/InetAddress_t.h>
#include <QxMub/Log_t.h>
#include <QxMub/NumToStr.h>

#include <algorithm>

namespace QxConfCluster {

using QxMubStr::String_t;
using RGState = ClusterResourceGroup::RGState;

namespace {

// Wait between two detection attempts. With three attempts configured, Detect sleeps twice, 70000
// ms in all, before it gives up.
constexpr long kDetectionRetryMs = 35000;
using QxConf::kLogOption;

const String_t kClusterType("CLUSTER_TYPE");
const String_t kLocalNodeName("CLUSTER_LOCAL_NODENAME");
const String_t kPollingInterval("POLLING_INTERVAL");
const String_t kMonitorMode("MONITOR_MODE");
// Counts attempts, the first included: 1 means a single attempt and no wait.
const String_t kMaxRetries("MAX_RETRIES_FOR_CLUSTERUP");
const String_t kInstanceNamePlaceholder("$instanceName");

const QxMubTrc::TraceObj_t& Trc() { return QxConf::GetClusterTrace(); }

String_t MessagesOf(const QxMubMsg::Exception_t& e) {
    return e.GetMessageList().Format(QxMubMsg::FMT_TEXT | QxMubMsg::FMT_DETAILS);
}

// Environment of the default constructor. It overrides sleeping and sending only; StopRequested,
// PassDone and ThreadDone stay as Env defines them.
class ThreadEnv : public ClusterMonitor::Env {
public:
    void Sleep(long ms) override { QxMubThread::Thread_t::Sleep(ms); }
    void SendSettings(const String_t& host, const QxMubConfig::Configuration_t& config) override {
        QxConfPar::SettingsForwarder().Set(host, config);
    }
};

// The key's text; a missing key reads as the empty text.
String_t ValueOf(const QxMubConfig::Configuration_t& config, const String_t& key) {
    // Folding null into empty lets the callers cover a missing and a blank key with one IsEmpty
    // test.
    String_t value = config.GetValue(key);
    return value.IsNull() ? String_t("") : value;
}

// Into the application log in monitor mode (the key read anew); a failing
// read of the key only costs the log line.
void LogInMonitorMode(const QxMubMsg::Message_t& message) {
    try {
        if (ClusterUtil::IsMonitorMode()) QxMubLog::GetApplicationLog().Write(message, kLogOption);
    } catch (const QxMubMsg::Exception_t&) {
    }
}

// The message with the caught messages as details, traced at the level.
QxMubMsg::Message_t Wrapped(QxMubMsg::Message_t message, const QxMubMsg::Exception_t& caught, unsigned level) {
    // Traced before the details are added, so the trace shows the outer message alone, while the
    // returned one also carries the cause.
    QxConf::TraceMessage(Trc(), level, message);
    message.AddDetails(caught.GetMessageList());
    return message;
}

// Options that keep a single SetStatus from notifying. RunMonitorMode sends one notification after
// all status changes of a pass instead.
QxConf::PolicyForwarder::OptionsImpl Quiet() {
    QxConf::PolicyForwarder::OptionsImpl options;
    options.SetNotify(false);
    return options;
}

// A group's active node is this node: the configured name as text, else
// the host name the node's name resolves to.
bool IsThisNode(const ClusterNode& node, const String_t& localName, bool localConfigured) {
    const String_t name = node.GetName();
    // Compared without resolving, so the configured name must be spelled as the cluster reports
    // it: "node1" does not match "node1.site".
    if (localConfigured) return name == localName;
    if (name.IsEmpty()) return false;  // online nowhere
    // A name that does not resolve raises an exception here; FollowClusterAttributes catches it
    // and tries the policy's next attribute.
    return QxMubNet::InetAddress_t(name).GetHostName() == localName;
}

// Whether the instance was active here in the previous pass.
bool WasActive(const Applications& previous, const String_t& application, const Instance& instance) {
    const String_t name = instance.GetName();
    // Declared outside the try so that the handler for ambiguous names can still search the
    // application already found.
    Application old;
    try {
        old = previous[application];
        return old.GetInstances()[name].IsActiveNodeLocal();
    } catch (const QxConf::AmbiguousInstanceNamesException&) {
        QxConf::Trace(Trc(), 25, [&] { return "Ambiguity with instance '" + name + "' in appOld."; });
        QxConf::Trace(Trc(), 25, [] { return "Doing a match for the <instance name, package name> pair."; });
        // An instance name may occur in several groups. With "db" in groups A and B, the name
        // alone is ambiguous, so the group picks the right one; without a match the instance
        // counts as not active before.
        const String_t group = instance.GetResourceGroup().GetName();
        for (const Instance& candidate : old.GetInstances().GetImpl()->GetElements()) {
            if (candidate.GetName() == name && candidate.GetResourceGroup().GetName() == group)
                return candidate.IsActiveNodeLocal();
        }
        return false;
    } catch (const QxConf::ClusterApplicationException&) {
        // An application or instance the previous pass did not know counts as inactive, so if it
        // is active now it is treated as gone online and its START actions run.
        return false;
    } catch (const QxConf::ClusterInstanceException&) {
        return false;
    }
}

}  // namespace

// m_env refers to the object m_ownEnv holds, so the class must declare m_ownEnv before m_env:
// members are initialised in declaration order, not in the order written here.
ClusterMonitor::ClusterMonitor() : m_ownEnv(std::make_unique<ThreadEnv>()), m_env(*m_ownEnv) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("ClusterMonitor::ClusterMonitor()"),
                                 __FILE__, __LINE__);
}

// The caller keeps ownership of env, which must outlive the monitor, because the destructor and
// the thread still call it.
ClusterMonitor::ClusterMonitor(Env& env) : m_env(env) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("ClusterMonitor::ClusterMonitor()"),
                                 __FILE__, __LINE__);
}

ClusterMonitor::~ClusterMonitor() {
    // The thread runs on this object: it must not outlive it.
    if (m_thread.IsNull()) return;
    m_running.store(false);
    // The same steps as in Stop, but exceptions are swallowed: one leaving a destructor would
    // terminate the process.
    try {
        m_env.StopRequested();
        m_thread.Join();
    } catch (...) {
    }
}

void ClusterMonitor::Start() {
    QxConf::Trace(Trc(), 17, [] { return "Starting cluster server thread."; });
    // The handle, not m_running, decides. A thread that ended by itself after a failure leaves its
    // handle set, so Stop has to be called before Start works again.
    if (!m_thread.IsNull()) {
        QxMubMsg::Message_t message = QxConf::ErrorMsg(247);
        QxConf::TraceMessage(Trc(), 20, message);
        LogInMonitorMode(message);
        throw QxConf::ClusterMonitorException(message);
    }
    m_thread = QxMubThread::Thread_t(String_t("QxConfCluster_ClusterMonitor"));
    // Set before the thread starts, since Run tests the flag. Set afterwards, it could overwrite
    // the false of a detection that had already failed.
    m_running.store(true);
    try {
        m_thread.Start(*this);
    } catch (...) {
        // Both are undone so that IsRunning is right and a later Start is not refused with error
        // 247.
        m_running.store(false);
        m_thread = QxMubThread::Thread_t();
        throw;
    }
    QxConf::Trace(Trc(), 1, [] { return "Started cluster server thread."; });
}

void ClusterMonitor::Stop() {
    QxConf::Trace(Trc(), 17, [] { return "Stopping cluster server thread."; });
    if (m_thread.IsNull()) {
        QxMubMsg::Message_t message = QxConf::WarnMsg(250);
        QxConf::TraceMessage(Trc(), 20, message);
        QxMubLog::Log(message);
        throw QxConf::ClusterMonitorException(message);
    }
    // The flag goes first: if StopRequested makes the environment cut a sleep short, the loop must
    // already find it false. Join then waits for the pass in progress to end.
    m_running.store(false);
    m_env.StopRequested();
    m_thread.Join();
    // The null handle is what allows the next Start.
    m_thread = QxMubThread::Thread_t();
}

// Reports the flag, not the thread: it is false as soon as Stop begins or Run fails, even while
// the thread is still finishing.
bool ClusterMonitor::IsRunning() const { return m_running.load(); }

void ClusterMonitor::Done(bool normalEnd) {
    QxConf::Trace(Trc(), 25, [] { return "Cluster monitor thread done."; });
    m_env.ThreadDone(normalEnd);
}

void ClusterMonitor::Run(const QxMubThread::Thread_t& thread) {
    (void)thread;
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9,
                                 String_t("ClusterMonitor::Run(Thread_t const & thread)"), __FILE__, __LINE__);
    Applications previous;
    try {
        Detect(previous);
    } catch (...) {
        // Detect clears the flag itself only for error 622. This also covers other exceptions,
        // such as one from opening the configuration before the first attempt.
        m_running.store(false);  // error 622, reported there
        throw;
    }
    QxConf::Trace(Trc(), 17, [] { return "Running cluster server thread."; });
    try {
        while (m_running.load()) {
            RunPass(previous);
            QxConf::Trace(Trc(), 17, [] { return "Done: Checking for cluster environment changes."; });
            QxConf::Trace(Trc(), 17,
                          [&] { return "Sleeping for '" + QxMubStr::NumToStr(m_interval) + "' milliseconds."; });
            m_env.PassDone();
            // Read after the pass, so a changed POLLING_INTERVAL already applies to this sleep.
            m_env.Sleep(m_interval);
        }
    } catch (const QxMubMsg::Exception_t& e) {
        // RunPass handles cluster and configuration exceptions itself, so what arrives here is
        // another kind of failure, and it ends the monitor as error 270 with the cause as details.
        m_running.store(false);
        QxMubMsg::Message_t message = Wrapped(QxConf::ErrorMsg(270), e, 20);
        LogInMonitorMode(message);
        throw QxConf::ClusterException(message);
    } catch (...) {
        // Whatever ends the thread ends the monitor.
        m_running.store(false);
        throw;
    }
}

// Makes up to the configured number of attempts. Success leaves the starting state in previous and
// the cluster type in m_typeName; failure of the last attempt raises error 622.
void ClusterMonitor::Detect(Applications& previous) {
    m_typeName = String_t("");
    // A missing key gives one attempt, and so does zero or a negative number.
    const int attempts = std::max(1, ClusterConfig::Open().GetInt(kMaxRetries, 1));
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        try {
            Cluster cluster;
            try {
                // Instances active here at this moment become the baseline, so the first pass does
                // not run START actions for them.
                previous.LoadConfig(cluster, cluster.GetGroups());
            } catch (const QxMubMsg::Exception_t&) {
                // Detection goes on with whatever was loaded.
            }
            // The result is not needed; asking for it here makes a failure count as a failed
            // attempt, which is retried, instead of surfacing in a later pass.
            QxConf::PolicyOperation::GetInstance();
            m_typeName = ClusterTypeText(cluster.GetType());
            // Comes last, after every step that can fail, so an attempt that fails never announces
            // a detected cluster.
            ClusterBase::SetClusterEnvDetected(true);
            return;
        } catch (const QxMubMsg::Exception_t& e) {
            QxConf::Trace(Trc(), 10,
                          [&] { return "Cluster environment not detected. Error: '" + MessagesOf(e) + "'"; });
        } catch (...) {
            QxConf::Trace(Trc(), 10, [] { return "Cluster not detected yet."; });
        }
        if (attempt < attempts) m_env.Sleep(kDetectionRetryMs);
    }
    m_running.store(false);
    QxMubMsg::Message_t message = QxConf::ErrorMsg(622);
    QxMubLog::Log(message);
    throw QxMubMsg::IllegalStateError_t(message);
}

// One round of checks. The configuration is opened anew each time, so edits take effect without a
// restart. A cluster or configuration exception costs only the rest of this pass; others go on to
// Run and end the monitor.
void ClusterMonitor::RunPass(Applications& previous) {
    QxConf::Trace(Trc(), 17, [] { return "Checking for cluster environment changes."; });
    try {
        QxMubConfig::Configuration_t config = ClusterConfig::Open();
        const String_t configuredName = ValueOf(config, kLocalNodeName);
        const bool localConfigured = !configuredName.IsEmpty();
        const String_t localName =
            localConfigured ? configuredName : QxMubNet::InetAddress_t::GetLocalHost().GetHostName();
        // Must precede the test of m_monitorMode, which it updates: switching the mode on then
        // works in the same pass.
        if (ReconcileKeys(config, localName)) {
            QxConf::Trace(Trc(), 25, [] { return "Config parameters updated."; });
        }
        // While the mode is off, previous stays untouched. Once it is on again, instances are
        // compared with the last monitored state, or with the one from detection.
        if (m_monitorMode) RunMonitorMode(previous, localName, localConfigured);
    } catch (const QxConf::ClusterException& e) {
        LogInMonitorMode(Wrapped(QxConf::ErrorMsg(268), e, 18));
    } catch (const QxConf::ConfException& e) {
        LogInMonitorMode(Wrapped(QxConf::ErrorMsg(269), e, 18));
    }
}

// Each change is sent at once, with the whole namespace as changed so far.
bool ClusterMonitor::ReconcileKeys(QxMubConfig::Configuration_t& config, const String_t& localName) {
    bool sent = false;
    auto send = [&] {
        m_env.SendSettings(localName, config);
        sent = true;
    };

    const String_t type = ValueOf(config, kClusterType);
    // This key follows the detected type and is overwritten when it differs. The two keys below
    // work the other way: their configured value wins, and only an empty one is filled in.
    if (type != m_typeName) {
        QxConf::Trace(Trc(), 18, [&] { return "Odd value of '" + kClusterType + "' key in config '" + type + "'."; });
        config.SetAttrValue(kClusterType, m_typeName);
        send();
        QxConf::Trace(Trc(), 17, [&] { return "Changed '" + kClusterType + "' to '" + m_typeName + "'."; });
    }

    auto intervalText = [this] { return "Polling interval set to: '" + QxMubStr::NumToStr(m_interval) + "'."; };
    if (ValueOf(config, kPollingInterval).IsEmpty()) {
        config.SetAttrValue(kPollingInterval, QxMubStr::NumToStr(m_interval));
        send();
        QxConf::Trace(Trc(), 17, intervalText);
    }
    // A text that is no number keeps the interval in force.
    const int interval = std::max(1, config.GetInt(kPollingInterval, m_interval));
    if (interval != m_interval) {
        m_interval = interval;
        QxConf::Trace(Trc(), 17, intervalText);
    }

    auto modeText = [this] { return String_t("Monitor mode set to: '") + (m_monitorMode ? "1" : "0") + "'."; };
    if (ValueOf(config, kMonitorMode).IsEmpty()) {
        config.SetAttrValue(kMonitorMode, String_t(m_monitorMode ? "TRUE" : "FALSE"));
        send();
        QxConf::Trace(Trc(), 17, modeText);
    }
    // The reading every "logged in monitor mode" message uses too.
    const bool mode = ClusterConfig::MonitorMode(config);
    if (mode != m_monitorMode) {
        m_monitorMode = mode;
        QxConf::Trace(Trc(), 17, modeText);
    }
    return sent;
}

void ClusterMonitor::RunMonitorMode(Applications& previous, const String_t& localName, bool localConfigured) {
    Cluster cluster;
    ClusterResourceGroups groups = cluster.GetGroups();
    Applications current;
    try {
        current.LoadConfig(cluster, groups);
    } catch (const QxMubMsg::Exception_t& e) {
        QxConf::Trace(Trc(), 18, [&] { return "Ignoring exception: '" + MessagesOf(e) + "'"; });
    }
    // Must run before previous is replaced, otherwise no instance would show a change and no START
    // or STOP action would run.
    FollowApplications(current, previous);
    // Replaced before the next step, which can throw: the following pass then does not repeat the
    // commands just executed.
    previous = current;
    // Runs second, so for a policy that both an application and a HARG attribute name, the
    // attribute has the last word.
    FollowClusterAttributes(groups, localName, localConfigured);

    QxConf::Trace(Trc(), 17, [] { return "Policy status changes task completed. Sending the notification now."; });
    QxConf::PolicyOperation::GetInstance()->SendStatusNotify(ClusterConfig::NamespaceName());
}

// Commands follow changes: inactive to active runs START, active to inactive runs STOP, no change
// runs nothing. Policy states follow the present situation and are set again in each pass.
void ClusterMonitor::FollowApplications(const Applications& current, const Applications& previous) {
    QxConf::PolicyOperation* op = QxConf::PolicyOperation::GetInstance();
    const String_t originator = ClusterConfig::NamespaceName();
    for (const Application& application : current.GetImpl()->GetElements()) {
        const String_t appName = application.GetName();
        QxConf::Trace(Trc(), 25, [&] { return "Old KVO: Checking application: '" + appName + "'."; });
        Instances instances = application.GetInstances();
        // Without instances there is nothing to decide by, so the application's policies keep
        // their state instead of being disabled.
        if (instances.Count() == 0) continue;

        bool anyActive = false;
        for (const Instance& instance : instances.GetImpl()->GetElements()) {
            const String_t name = instance.GetName();
            const bool active = instance.IsActiveNodeLocal();
            const bool wasActive = WasActive(previous, appName, instance);
            if (active) {
                // Set before the continue below, so an instance that merely stays active still
                // keeps the policies enabled. One active instance out of several is enough.
                anyActive = true;
                if (wasActive) continue;
                QxConf::Trace(Trc(), 17, [&] {
                    return "Instance '" + name + "'went online. Executing START actions if there are any.";
                });
                ExecuteCommands(application.GetStartActions(), name);
            } else if (wasActive) {
                QxConf::Trace(Trc(), 17, [&] {
                    return "Instance '" + name + "' went offline. Executing STOP actions if there are any.";
                });
                ExecuteCommands(application.GetStopActions(), name);
            }
        }

        Strings policies = application.GetPolicyHeaders();
        for (int i = 0; i < policies.Count(); ++i) {
            const String_t policy = policies[i];
            QxConf::Selection selection;
            selection.SetPolicyName(policy);
            QxConf::Trace(Trc(), 17, [&] {
                return String_t(anyActive ? "Old KVO: Enabling policy name: '" : "Old KVO: Disabling policy name: '") +
                       policy + "'.";
            });
            try {
                op->SetStatus(originator, selection,
                              anyActive ? QxConf::PolicyOperation::Enable : QxConf::PolicyOperation::Disable, Quiet());
            } catch (const QxConf::ConfException&) {
                // Not installed, or already as wanted.
            }
        }
    }
}

// Enables a policy when at least one group named in its HARG attributes is online on this node and
// disables it when none is. Policies without such an attribute are left alone.
void ClusterMonitor::FollowClusterAttributes(const ClusterResourceGroups& groups, const String_t& localName,
                                             bool localConfigured) {
    QxConf::Trace(Trc(), 25, [] { return "New KVO: Enable/disable policies for Cluster awareness."; });
    QxConf::PolicyOperation* op = QxConf::PolicyOperation::GetInstance();
    const String_t originator = ClusterConfig::NamespaceName();
    try {
        QxConf::Selection all;
        all.SetAll();
        QxConf::PolicyContainer installed = op->GetPolicyContainer(originator, all);
        for (int i = 0; i < installed.GetCount(); ++i) {
            QxConf::PolicyHeader header = installed.GetPolicyHeader(i);
            bool found = false;
            bool online = false;
            // Stops at the first group that is online here: with g1 offline and g2 online, the
            // policy is enabled whatever follows g2.
            for (int a = 0; a < header.GetAttributesCount() && !online; ++a) {
                try {
                    const String_t attribute = header.GetAttribute(a).GetName();
                    if (!attribute.StartsWith("HARG:")) continue;
                    // Set before the group lookup, which may throw. A policy whose groups are all
                    // unknown is therefore disabled, not skipped as one without the attribute.
                    found = true;
                    // The prefix has five characters, so "HARG:db-group" yields "db-group".
                    const String_t group = attribute.Mid(5);
                    QxConf::Trace(Trc(), 25, [&] { return "Found HARG attribute with HARG name: '" + group + "'."; });
                    // This reserved name makes the policy wanted on this node whatever the groups
                    // do.
                    if (group == "noHARG") {
                        online = true;
                    } else {
                        ClusterResourceGroup g = groups[group];
                        // An exception in this expression leaves online false, and the active node
                        // is looked at only for an online group.
                        online = g.GetState() == RGState::Online &&
                                 IsThisNode(g.GetActiveNode(), localName, localConfigured);
                    }
                } catch (const QxMubMsg::Exception_t&) {
                    // A group no one has, a name that does not resolve: the
                    // next attribute decides.
                }
            }
            if (!found) continue;
            const String_t name = header.GetName();
            if (online && header.IsEnabled()) {
                QxConf::Trace(Trc(), 25, [&] { return "New KVO: Policy name: '" + name + "' already enabled."; });
                continue;
            }
            if (!online && header.IsDisabled()) {
                QxConf::Trace(Trc(), 25, [&] { return "New KVO: Policy name: '" + name + "' already disabled."; });
                continue;
            }
            QxConf::Trace(Trc(), 17, [&] {
                return String_t(online ? "New KVO: Enable policy name: '" : "New KVO: Disable policy name: '") + name +
                       "'.";
            });
            QxConf::Selection byId;
            byId.SetPolicyId(header.GetContainerId());
            // A failure is dropped because the next pass compares the state again and retries.
            try {
                op->SetStatus(originator, byId,
                              online ? QxConf::PolicyOperation::Enable : QxConf::PolicyOperation::Disable, Quiet());
            } catch (const QxConf::ConfException&) {
            }
        }
    } catch (const QxConf::NoPoliciesInstalledError& e) {
        // Having no matching policies is a normal state: it ends only this step, and
        // RunMonitorMode still sends its notification. Other exceptions leave the method.
        QxConf::Trace(Trc(), 18, [&] { return "Ignoring exception from config. '" + MessagesOf(e); });
    } catch (const QxConf::PolicyNotFoundError& e) {
        QxConf::Trace(Trc(), 18, [&] { return "Ignoring exception from config. '" + MessagesOf(e); });
    }
}

// Runs the commands in order, each in its own try, so a failing one neither holds back those after
// it nor ends the monitor thread.
void ClusterMonitor::ExecuteCommands(Strings commands, const String_t& instanceName) {
    for (int i = 0; i < commands.Count(); ++i) {
        const String_t line = commands[i];
        QxConf::Trace(Trc(), 25, [&] { return "Executing command '" + line + "'."; });
        try {
            std::vector<String_t> words = CommandLine::Split(line);
            // Done after the split, so a blank in the instance name does not break it into two
            // arguments.
            CommandLine::ReplaceFirst(words, kInstanceNamePlaceholder, instanceName);
            Cmd cmd;
            if (!words.empty()) {
                cmd = Cmd(words.front());
                // The first word is the program, the others its arguments: "run.sh $instanceName
                // now" for instance db1 calls run.sh with db1 and now.
                for (std::size_t w = 1; w < words.size(); ++w) cmd.Arg(words[w]);
            }
            ClusterUtil::GetOut(cmd);
        } catch (const QxMubMsg::Exception_t& e) {
            QxConf::Trace(Trc(), 18, [&] { return "Ignoring exception: '" + MessagesOf(e) + "'"; });
        } catch (...) {
        }
    }
}

}  // namespace QxConfCluster
