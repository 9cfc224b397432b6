#pragma once
// What the tests of the cluster command-line handler share: a scripted
// cluster with nodes, groups, group nodes and addresses, and one run of
// the handler with the process arguments given, its standard output and
// error captured.

#include "ClusterTestSupport.h"

#include <QxConfCluster/ClusterCliHandler.h>
#include <QxConfCluster/ClusterNodesImpl.h>
#include <QxConfCluster/ClusterResourceGroupsImpl.h>

#include <QxMub/App_t.h>
#include <QxMub/Exception_t.h>
#include <QxMub/IllegalArgumentError_t.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace QxClusterTest {

using NodeState = QxConfCluster::ClusterNode::NodeState;

struct CliNode {
    std::string name;
    std::uint16_t id;
    NodeState state;
};

struct CliGroup {
    std::string name;
    std::uint16_t id;
    State state;
    State localState;
    std::string activeNode;
    std::vector<std::string> nodes;  // names of CliCluster::nodes
    std::optional<std::string> virtualIP;  // nullopt: the null text
};

// What the scripted cluster answers, and what it was asked.
struct CliCluster {
    Cluster::ClusterState state = Cluster::ClusterState::Up;
    std::vector<CliNode> nodes;
    std::vector<CliGroup> groups;
    int built = 0;                           // adapters constructed (detections)
    std::vector<std::string> groupNodesAsked;  // names GetGroupNodes was called with
};

class CliAdapter : public QxConfCluster::ClusterImpl {
public:
    explicit CliAdapter(std::shared_ptr<CliCluster> cluster) : m_cluster(std::move(cluster)) {
        ++m_cluster->built;
        m_type = Cluster::ClusterType::SC;
        m_name = String_t("testcluster");
    }

    Cluster::ClusterState GetState() override { return m_cluster->state; }

    QxConfCluster::ClusterNodes GetNodes() override {
        QxConfCluster::ClusterNodes nodes;
        for (const CliNode& spec : m_cluster->nodes) nodes.GetImpl()->Add(Node(spec));
        return nodes;
    }

    QxConfCluster::ClusterResourceGroups GetGroups() override {
        QxConfCluster::ClusterResourceGroups groups;
        for (const CliGroup& spec : m_cluster->groups) {
            QxConfCluster::ClusterResourceGroup group;
            QxConfCluster::ClusterResourceGroupImpl* g = group.GetImpl();
            g->SetName(String_t(spec.name));
            g->SetId(spec.id);
            g->SetState(spec.state);
            g->SetLocalState(spec.localState);
            QxConfCluster::ClusterNode active;
            active.GetImpl()->SetName(String_t(spec.activeNode));
            g->SetActiveNode(active);
            groups.GetImpl()->Add(group);
        }
        return groups;
    }

    // The group of exactly that name; an unknown name has no nodes.
    QxConfCluster::ClusterNodes GetGroupNodes(String_t groupName) override {
        m_cluster->groupNodesAsked.push_back(groupName.Str());
        QxConfCluster::ClusterNodes nodes;
        for (const CliGroup& group : m_cluster->groups) {
            if (group.name != groupName.Str()) continue;
            for (const std::string& name : group.nodes) {
                for (const CliNode& spec : m_cluster->nodes) {
                    if (spec.name == name) nodes.GetImpl()->Add(Node(spec));
                }
            }
        }
        return nodes;
    }

    String_t GetVirtualIP(String_t groupName) override {
        for (const CliGroup& group : m_cluster->groups) {
            if (group.name == groupName.Str()) return group.virtualIP ? String_t(*group.virtualIP) : String_t();
        }
        return String_t();
    }

private:
    static QxConfCluster::ClusterNode Node(const CliNode& spec) {
        QxConfCluster::ClusterNode node;
        node.GetImpl()->SetName(String_t(spec.name));
        node.GetImpl()->SetId(spec.id);
        node.GetImpl()->SetState(spec.state);
        return node;
    }

    std::shared_ptr<CliCluster> m_cluster;
};

// What one run of the handler did.
struct CliRun {
    std::optional<int> code;  // nullopt: an exception left Process
    std::string out;
    std::string err;
    unsigned number = 0;       // of the exception's first message
    std::string errorText;     // its text
    bool argumentError = false;  // it was an IllegalArgumentError_t
};

inline std::ostream& operator<<(std::ostream& os, const CliRun& run) {
    os << "code=" << (run.code ? std::to_string(*run.code) : "exception") << " number=" << run.number << " text='"
       << run.errorText << "' out='" << run.out << "'";
    return os;
}

// Per test: the ClusterTest roots, a scripted Sun Cluster as the product
// that "CLUSTER_TYPE" names, and this node's name configured. The process
// arguments are put back afterwards.
class CliTest : public ClusterTest {
protected:
    CliTest() : m_installEnv("QX_INSTALL_DIR", m_data.Path().string()) {
        for (int i = 0; i < QxMubRuntime::App_t::GetArgCount(); ++i) {
            m_savedArgs.push_back(QxMubRuntime::App_t::GetArg(i).Str());
        }
        ClusterAdapters::SetRule(ClusterAdapters::Rule::Unix);
        WriteDefaults(
            "[conf.cluster]\n"
            "CLUSTER_TYPE = Sun Cluster (SC)\n"
            "CLUSTER_LOCAL_NODENAME = n1\n");
    }
    ~CliTest() override {
        std::vector<const char*> argv;
        for (const std::string& arg : m_savedArgs) argv.push_back(arg.c_str());
        QxMubRuntime::App_t::Init(static_cast<int>(argv.size()), argv.data());
    }

    // Makes the scripted cluster the one the factory detects.
    void UseCluster(std::shared_ptr<CliCluster> cluster) {
        m_cluster = cluster;
        ClusterAdapters::SetCreator(Cluster::ClusterType::SC, [cluster]() -> QxConfCluster::ClusterImpl* {
            return new CliAdapter(cluster);
        });
    }

    // Runs one handler as the tool named by program (its directory is
    // dropped, as for a started program) with the arguments.
    CliRun Run(const std::string& program, const std::vector<std::string>& args) {
        std::vector<std::string> all{"/opt/qx/bin/" + program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<const char*> argv;
        for (const std::string& arg : all) argv.push_back(arg.c_str());
        QxMubRuntime::App_t::Init(static_cast<int>(argv.size()), argv.data());

        CliRun run;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        try {
            run.code = QxConfCluster::ClusterCliHandler().Process();
        } catch (const QxMubMsg::IllegalArgumentError_t& e) {
            run.argumentError = true;
            run.number = FirstNumber(e);
            run.errorText = FirstText(e);
        } catch (const QxMubMsg::Exception_t& e) {
            run.number = FirstNumber(e);
            run.errorText = FirstText(e);
        }
        run.err = ::testing::internal::GetCapturedStderr();
        run.out = ::testing::internal::GetCapturedStdout();
        return run;
    }

    std::shared_ptr<CliCluster> m_cluster;

private:
    QxTest::ScopedEnv m_installEnv;
    std::vector<std::string> m_savedArgs;
};

inline const char* const kClusterInfoUsage =
    "\n"
    "Usage: qxclusterinfo\n"
    "  -h | -help\n"
    "  -version\n"
    "  -a | -all\n"
    "  -c | -cluster {-tp | -type} | {-nm | -name} | {-st | -state} | {-nds | -nodes} | {-rgs | -groups}\n"
    "  -n |-node <node> {-id} | {-st | -state}\n"
    "  -g | -group <group> {-id} | {-st | -state} | {-ls | -localState} | {-nds | -nodes} | "
    "{-vip | -virtualIPAddress} | {-an | -activeNode}\n";

inline const char* const kAppInstanceUsage =
    "\n"
    "Usage: qxappinstance\n"
    "  -h | -help\n"
    "  -version\n"
    "  -i | -instance <instance> {-st | -state} [-an | -appNamespace <appNamespace>]\n"
    "  -i | -instance <instance> {-h | -host} [-an | -appNamespace <appNamespace>]\n"
    "  -is | -instances [-an | -appNamespace <appNamespace>]\n"
    "  -ai | -activeInstances [-an | -appNamespace <appNamespace>]\n"
    "  -vc | -verifyConfig\n";

}  // namespace QxClusterTest
