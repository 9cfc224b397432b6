#pragma once
// What the tests of the command-line adapters share: the product's own
// adapter put back as its creator, canned command output by argument
// vector, the local node name and QX_SUDO set per test, and a recording
// application log.

#include "ClusterTestSupport.h"

#include <QxConfCluster/ClusterNode.h>
#include <QxConfCluster/ClusterNodes.h>
#include <QxConfCluster/ClusterResourceGroup.h>
#include <QxConfCluster/ClusterResourceGroups.h>
#include <QxConfCluster/ClusterTexts.h>

#include <QxConf/ClusterException.h>

#include <QxMub/Log_t.h>

#include "FakeLauncher.h"
#include "RecordingLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace QxClusterTest {

using Argv = std::vector<std::string>;
using NodeState = QxConfCluster::ClusterNode::NodeState;

// The creators the library registered, taken before any fixture clears them.
inline const std::array<ClusterAdapters::Creator, 8>& LibraryCreators() {
    static const std::array<ClusterAdapters::Creator, 8> creators = [] {
        std::array<ClusterAdapters::Creator, 8> all;
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = ClusterAdapters::GetCreator(static_cast<Cluster::ClusterType>(i));
        return all;
    }();
    return creators;
}
// Taken once the test binary started and before any test runs: after every
// static initialiser, the adapters' registrations among them, whichever
// order the linker gave them.
class LibraryCreatorsTaker : public ::testing::Environment {
public:
    void SetUp() override { LibraryCreators(); }
};
inline ::testing::Environment* const kCreatorsTaken = ::testing::AddGlobalTestEnvironment(new LibraryCreatorsTaker);

class AdapterTest : public ClusterTest {
protected:
    explicit AdapterTest(Cluster::ClusterType type) : m_type(type) {
        ClusterAdapters::SetCreator(type, LibraryCreators()[static_cast<std::size_t>(type)]);
        ClusterAdapters::SetRule(ClusterAdapters::Rule::Unix);
        m_previousLog = QxMubLog::SetApplicationLog(&m_log);
        Configure("node1");
    }
    ~AdapterTest() override { QxMubLog::SetApplicationLog(m_previousLog); }

    // "conf.cluster": the product as CLUSTER_TYPE, the local node name
    // (none when empty), and further lines.
    void Configure(const std::string& localNode, const std::string& more = "") {
        std::string text = "[conf.cluster]\nCLUSTER_TYPE = " + QxConfCluster::ClusterTypeText(m_type).Str() + "\n";
        if (!localNode.empty()) text += "CLUSTER_LOCAL_NODENAME = " + localNode + "\n";
        WriteDefaults(text + more);
    }
    // The group-state mapping namespace of the product, word = value lines.
    void Map(const std::string& productKey, const std::string& lines, const std::string& localNode = "node1") {
        Configure(localNode, "[conf.cluster.RGState." + productKey + "]\n" + lines);
    }

    void Answer(const Argv& argv, const std::string& output, int exitCode = 0) {
        m_launcher.Answer(argv, output, exitCode);
    }
    // The argument vectors run so far, in order.
    std::vector<Argv> Ran() const {
        std::vector<Argv> all;
        for (const auto& call : m_launcher.Calls()) all.push_back(call.argv);
        return all;
    }
    std::size_t Count(const Argv& argv) const {
        std::size_t n = 0;
        for (const auto& call : m_launcher.Calls()) n += call.argv == argv;
        return n;
    }

    Cluster::ClusterType m_type;
    QxTest::FakeLauncher m_launcher;
    QxTest::RecordingLog m_log;
    QxTest::ScopedEnv m_sudo{"QX_SUDO", std::nullopt};

private:
    QxMubLog::Log_t* m_previousLog = nullptr;
};

// A canned product output of tests/data/cluster/ (e.g. "hacmp/clstat-o.txt").
inline std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(QX_TEST_DATA_DIR) + "/cluster/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Readable snapshots of the model's answers.
struct NodeView {
    std::string name;
    int id;
    NodeState state;
    bool operator==(const NodeView&) const = default;
};

inline std::vector<NodeView> View(const QxConfCluster::ClusterNodes& nodes) {
    std::vector<NodeView> out;
    for (int i = 0; i < nodes.Count(); ++i) {
        out.push_back({nodes[i].GetName().Str(), nodes[i].GetId(), nodes[i].GetState()});
    }
    return out;
}

struct GroupView {
    std::string name;
    int id;
    State state;
    State localState;
    std::string activeNode;
    bool operator==(const GroupView&) const = default;
};

inline std::vector<GroupView> View(const QxConfCluster::ClusterResourceGroups& groups) {
    std::vector<GroupView> out;
    for (int i = 0; i < groups.Count(); ++i) {
        const auto g = groups[i];
        out.push_back({g.GetName().Str(), g.GetId(), g.GetState(), g.GetLocalState(), g.GetActiveNode().GetName().Str()});
    }
    return out;
}

inline std::ostream& operator<<(std::ostream& out, const NodeView& n) {
    return out << "{" << n.name << " #" << n.id << " " << static_cast<int>(n.state) << "}";
}
inline std::ostream& operator<<(std::ostream& out, const GroupView& g) {
    return out << "{" << g.name << " #" << g.id << " " << static_cast<int>(g.state) << "/"
               << static_cast<int>(g.localState) << " @" << g.activeNode << "}";
}

// The cluster exception the call raises; none (and a test failure) when it
// raises none.
template <typename Call>
std::optional<QxConf::ClusterException> Raised(Call&& call) {
    try {
        call();
    } catch (const QxConf::ClusterException& e) {
        return e;
    }
    ADD_FAILURE() << "no ClusterException";
    return std::nullopt;
}

// The catalog numbers of the details of an exception's first message.
inline std::vector<unsigned> DetailNumbers(const QxMubMsg::Exception_t& e) {
    std::vector<unsigned> numbers;
    const QxMubMsg::MessageList_t details = e.GetMessageList()[0].GetDetails();
    for (const auto& m : details.Items()) numbers.push_back(m.GetNumber());
    return numbers;
}

// The texts of the details of an exception's first message.
inline std::vector<std::string> DetailTexts(const QxMubMsg::Exception_t& e) {
    std::vector<std::string> texts;
    const QxMubMsg::MessageList_t details = e.GetMessageList()[0].GetDetails();
    for (const auto& m : details.Items()) texts.push_back(m.GetText().Str());
    return texts;
}

constexpr auto Online = State::Online;
constexpr auto Offline = State::Offline;
constexpr auto Unknown = State::Unknown;

}  // namespace QxClusterTest
