// Arbitrary bytes as the outputs of the product commands, for the adapters
// that parse what the cluster programs print (HACMP, Parvane, Sun Cluster,
// Red Hat of each release family, ZebCluster, VCS), and as the wide texts
// the Microsoft cluster interface answers. Each adapter is built and asked
// every query. Failures of the platform's exception family are the adapter
// refusing the output; any other exception, a crash, or an answer that
// breaks the model's invariants is a finding.
//
// The input is cut at NUL bytes into parts; the n-th command run gets part
// n (modulo their count), so that one command's output can differ from the
// next one's. A part that starts with "\x01" and one more byte ends its
// command with that byte as exit code (0 taken as 1) after printing the
// rest.

#include <QxConfCluster/ClusterAdapters.h>
#include <QxConfCluster/ClusterFiles.h>
#include <QxConfCluster/ClusterImpl.h>

#include "QxConfCluster/ClusterMscsText.h"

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
#include <vector>

namespace {

using QxConfCluster::Cluster;
using QxMubStr::String_t;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "cluster outputs finding: %s\n", what);
    std::abort();
}

// The n-th command prints part n of the input and ends with its code.
class PartsLauncher : public QxMubCmd::Launcher_i {
public:
    void SetInput(const std::string& input) {
        m_parts.clear();
        std::size_t start = 0;
        for (std::size_t end; (end = input.find('\0', start)) != std::string::npos; start = end + 1)
            m_parts.push_back(input.substr(start, end - start));
        m_parts.push_back(input.substr(start));
        m_next = 0;
    }

    std::unique_ptr<QxMubCmd::Process_i> Launch(const QxMubCmd::Command_t&) override {
        std::string output = m_parts[m_next++ % m_parts.size()];
        int code = 0;
        if (output.size() >= 2 && output[0] == '\x01') {
            code = static_cast<unsigned char>(output[1]);
            if (code == 0) code = 1;
            output.erase(0, 2);
        }
        return std::make_unique<Process>(output, code);
    }

private:
    class Process : public QxMubCmd::Process_i {
    public:
        Process(const std::string& output, int code)
            : m_stream(QxMubArray::CharArray_t(output.data(), output.size())), m_code(code) {}
        QxMubIo::InputStream_t& GetInputStream() override { return m_stream; }
        int WaitFor() override { return m_code; }

    private:
        QxMubIo::CharArrayInputStream_t m_stream;
        int m_code;
    };

    std::vector<std::string> m_parts;
    std::size_t m_next = 0;
};

// The Microsoft adapter's conversion of the interface's wide texts: the
// input's bytes as UTF-16 units, read within their buffer only.
void CheckWideTexts(const std::string& input) {
    std::vector<QxWin::WCHAR> units(input.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<QxWin::WCHAR>((static_cast<unsigned char>(input[2 * i]) << 8) |
                                             static_cast<unsigned char>(input[2 * i + 1]));
    // No NUL within the buffer: the conversion must stop at its end.
    const String_t text = QxConfCluster::MscsText::FromWide(units.data(), units.size());
    Require(!text.IsNull(), "null wide text");
    const std::u16string back = QxConfCluster::MscsText::ToWide(text);
    std::size_t length = 0;
    while (length < units.size() && units[length] != 0) ++length;
    bool valid = true;
    for (std::size_t i = 0; i < length && valid; ++i) {
        const char16_t u = static_cast<char16_t>(units[i]);
        if (u >= 0xD800 && u < 0xDC00) {
            valid = i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
            ++i;
        } else if (u >= 0xDC00 && u < 0xE000) {
            valid = false;
        }
    }
    if (valid) {
        Require(back == std::u16string(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(length)),
                "valid wide text changed on the way back");
    }
}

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

    PartsLauncher launcher;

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
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (auto type : {Cluster::ClusterType::HACMP, Cluster::ClusterType::PRV, Cluster::ClusterType::SC,
                      Cluster::ClusterType::ZCR, Cluster::ClusterType::VCS}) {
        node.launcher.SetInput(input);
        Ask(type);
    }
    // The Red Hat adapter once per release family; the release file names
    // the family, the output is the same.
    for (const char* release : {"release 2.1AS", "release 3 (Taroon)", "release 4", "release 5.3"}) {
        node.Write("/etc/redhat-release", std::string("Red Hat Enterprise Linux ") + release + "\n");
        node.launcher.SetInput(input);
        Ask(Cluster::ClusterType::RHAS);
    }
    CheckWideTexts(input);
    return 0;
}
