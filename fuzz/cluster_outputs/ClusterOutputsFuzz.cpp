// Arbitrary bytes as the output of every product command, for the
// adapters that parse what the cluster programs print (HACMP, Parvane,
// Sun Cluster, Red Hat of each release family, ZebCluster). Each adapter
// is built and asked every query. Failures of the platform's exception
// family are the adapter refusing the output; any other exception, a
// crash, or an answer that breaks the model's invariants is a finding.

#include <QxConfCluster/ClusterAdapters.h>
#include <QxConfCluster/ClusterFiles.h>
#include <QxConfCluster/ClusterImpl.h>

#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/Command_t.h>
#include <QxMub/Exception_t.h>
#include <QxMub/Launcher_i.h>
#include <QxMub/RefPtr_t.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using QxConfCluster::Cluster;
using QxMubStr::String_t;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "cluster outputs finding: %s\n", what);
    std::abort();
}

// Every command prints the input and succeeds.
class EchoLauncher : public QxMubCmd::Launcher_i {
public:
    std::string output;

    std::unique_ptr<QxMubCmd::Process_i> Launch(const QxMubCmd::Command_t&) override {
        return std::make_unique<Process>(output);
    }

private:
    class Process : public QxMubCmd::Process_i {
    public:
        explicit Process(const std::string& output) : m_stream(QxMubArray::CharArray_t(output.data(), output.size())) {}
        QxMubIo::InputStream_t& GetInputStream() override { return m_stream; }
        int WaitFor() override { return 0; }

    private:
        QxMubIo::CharArrayInputStream_t m_stream;
    };
};

// A data root without settings and a product root holding the files the
// adapters test for, made once per process.
class Node {
public:
    Node() {
        char pattern[] = "/tmp/qx-cluster-outputs-XXXXXX";
        Require(::mkdtemp(pattern) != nullptr, "no temporary directory");
        m_top = pattern;
        ::setenv("QX_DATA_DIR", (m_top / "data").c_str(), 1);
        ::unsetenv("QX_SUDO");
        QxConfCluster::ClusterFiles::SetRoot(String_t((m_top / "root").string()));
        for (const char* file : {"/usr/es/sbin/cluster/clstat", "/usr/sbin/redhat-config-cluster-cmd",
                                 "/sbin/cman_tool", "/usr/sbin/cman_tool"}) {
            Write(file, "");
        }
        const char* conf =
            "<cluster name=\"c\"><rm><failoverdomains><failoverdomain name=\"d\">"
            "<failoverdomainnode name=\"a\"/></failoverdomain></failoverdomains>"
            "<service name=\"g\" domain=\"d\"><ip ref=\"10.0.0.1\"/></service></rm></cluster>\n";
        for (const char* file : {"/etc/cluster.conf", "/etc/cluster.xml", "/etc/cluster/cluster.conf"}) {
            Write(file, conf);
        }
        QxMubCmd::SetLauncher(&launcher);
    }
    ~Node() {
        QxMubCmd::SetLauncher(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(m_top, ec);
    }

    void Write(const std::string& productPath, const std::string& text) {
        const std::filesystem::path path = m_top / "root" / productPath.substr(1);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    EchoLauncher launcher;

private:
    std::filesystem::path m_top;
};

void CheckNodes(const QxConfCluster::ClusterNodes& nodes) {
    for (int i = 0; i < nodes.Count(); ++i) {
        Require(!nodes[i].GetName().IsNull(), "null node name");
        Require(static_cast<int>(nodes[i].GetState()) <= 2, "node state outside its enumeration");
    }
}

void Ask(Cluster::ClusterType type) {
    QxMubRef::RefPtr_t<QxConfCluster::ClusterImpl> adapter;
    try {
        adapter.Reset(QxConfCluster::ClusterAdapters::GetCreator(type)());
    } catch (const QxMubMsg::Exception_t&) {
        return;
    }
    Require(adapter->GetType() == type, "adapter of another type");
    try {
        Require(static_cast<int>(adapter->GetState()) <= 2, "cluster state outside its enumeration");
    } catch (const QxMubMsg::Exception_t&) {
    }
    try {
        CheckNodes(adapter->GetNodes());
    } catch (const QxMubMsg::Exception_t&) {
    }
    try {
        const QxConfCluster::ClusterResourceGroups groups = adapter->GetGroups();
        for (int i = 0; i < groups.Count(); ++i) {
            Require(!groups[i].GetName().IsNull(), "null group name");
            Require(groups[i].GetId() == i, "group ids out of order");
            Require(static_cast<int>(groups[i].GetState()) <= 2, "group state outside its enumeration");
            Require(static_cast<int>(groups[i].GetLocalState()) <= 2, "local state outside its enumeration");
            (void)groups[i].GetActiveNode().GetName();
        }
    } catch (const QxMubMsg::Exception_t&) {
    }
    try {
        CheckNodes(adapter->GetGroupNodes(String_t("g")));
    } catch (const QxMubMsg::Exception_t&) {
    }
    try {
        Require(!adapter->GetVirtualIP(String_t("g")).IsNull(), "null address");
    } catch (const QxMubMsg::Exception_t&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Node node;
    node.launcher.output.assign(reinterpret_cast<const char*>(data), size);
    for (auto type : {Cluster::ClusterType::HACMP, Cluster::ClusterType::PRV, Cluster::ClusterType::SC,
                      Cluster::ClusterType::ZCR}) {
        Ask(type);
    }
    // The Red Hat adapter once per release family; the release file names
    // the family, the output is the same.
    for (const char* release : {"release 2.1AS", "release 3 (Taroon)", "release 4", "release 5.3"}) {
        node.Write("/etc/redhat-release", std::string("Red Hat Enterprise Linux ") + release + "\n");
        Ask(Cluster::ClusterType::RHAS);
    }
    return 0;
}
