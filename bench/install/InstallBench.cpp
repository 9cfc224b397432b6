// What the install costs beyond writing the policy's files: 1,000 policies
// (a header and one 4 KiB data file each, notify off) installed through the
// policy operation object, against a baseline that writes the same files
// the way any safe writer must (a temporary file, a rename, a mode change
// each), once without syncs and once with the syncs an install's commit
// makes (an fsync of each file and one of their directory per policy).
// Both run in the same process over the same file system; the ratios are
// printed at the end (goal: at most 3 against the baseline with syncs).
// The install runs twice: its staged files synced by an fsync of each (the
// default), and by one syncfs.
//
// Then the time per policy of disabling and enabling all policies of a node
// with 1,000 and with 10,000 installed policies, and of installing new
// policies one by one into such a node: each should be about equal at both
// sizes (no cost that grows with the number of policies).

#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/PolicyCommit.h>
#include <QxConf/PolicyForwarder.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyOperation.h>
#include <QxConf/PolicyUtil.h>
#include <QxConf/Selection.h>

#include "PolicyOperationTestAccess.h"
#include "RecordingControl.h"
#include "RecordingSettingsWorker.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/File_t.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QxMubArray::CharArray_t;
using QxMubStr::String_t;

constexpr int kInstallCount = 1000;
constexpr std::size_t kDataSize = 4096;

String_t Text(const std::string& s) { return String_t(s); }

// A node of its own: a data root and a policy operation object over the
// recording fakes.
class Node {
public:
    Node()
        : m_env("QX_DATA_DIR", m_root.Path().string()),
          m_install("QX_INSTALL_DIR", m_root.Path().string()),
          m_op(QxConf::PolicyOperationTestAccess::Make({&m_control, &m_worker, nullptr})) {}

    QxConf::PolicyOperation& Op() { return *m_op; }
    const fs::path& Root() const { return m_root.Path(); }
    fs::path Scratch(const std::string& name) const { return m_root.Path() / name; }

private:
    QxTest::TempDir m_root{"qxbench-install"};
    QxTest::ScopedEnv m_env;
    QxTest::ScopedEnv m_install;
    QxTest::RecordingControl m_control;
    QxTest::RecordingSettingsWorker m_worker;
    QxConf::PolicyOperationTestAccess::Owned m_op;
};

struct Policy {
    std::string headerName;
    std::string header;
    std::string dataName;
    std::string data;
    CharArray_t array;
};

// The policies as a management tool sends them.
std::vector<Policy> MakePolicies(const fs::path& source, int count, const std::string& type = "bench") {
    fs::create_directories(source);
    std::vector<Policy> policies;
    const std::string data(kDataSize, 'd');
    for (int i = 0; i < count; ++i) {
        Policy p;
        const std::string id = type + "-" + std::to_string(i);
        p.headerName = id + "_header.xml";
        p.dataName = "data-" + std::to_string(i) + ".txt";
        p.data = data;
        QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> header(new QxConf::PolicyHeaderImpl());
        header->SetContainerId(Text(id));
        header->SetVersionId(Text("v-" + id));
        header->SetName(Text("Policy " + std::to_string(i)));
        header->SetVersion("1.0");
        header->SetDescription("bench policy");
        header->SetOwner("");
        header->SetTypeId(Text(type + "-type"));
        header->SetTypeName(Text(type));
        header->SetTypeVersion("1");
        header->SetDataFile(Text(p.dataName));
        const QxMubIo::File_t headerFile(Text((source / p.headerName).string()));
        QxConf::PolicyHeaderImpl::Write(headerFile, *header);
        std::ofstream(source / p.dataName, std::ios::binary) << p.data;
        std::ifstream in(source / p.headerName, std::ios::binary);
        p.header.assign(std::istreambuf_iterator<char>(in), {});

        QxMubIo::FileInputStream_t stream(headerFile);
        QxMubIo::CharArrayOutputStream_t out;
        QxConf::PolicyUtil::ReadPolicyInMemory(stream, headerFile, out);
        p.array = out.ToCharArray();
        policies.push_back(std::move(p));
    }
    return policies;
}

QxConf::InstallOptionsImpl Quiet() {
    QxConf::InstallOptionsImpl options;
    options.SetNotify(false);
    return options;
}

QxConf::PolicyForwarder::OptionsImpl NotifyOff() {
    QxConf::PolicyForwarder::OptionsImpl options;
    options.SetNotify(false);
    return options;
}

Node& InstallNode() {
    static Node node;
    return node;
}

const std::vector<Policy>& InstallPolicies() {
    static const std::vector<Policy> policies = MakePolicies(InstallNode().Scratch("source"), kInstallCount);
    return policies;
}

void BM_Install(benchmark::State& state) {
    const auto previous = QxConf::PolicyCommit::SetStagedSync(state.range(0) == 0
                                                                  ? QxConf::PolicyCommit::StagedSync::EachFile
                                                                  : QxConf::PolicyCommit::StagedSync::FileSystem);
    Node& node = InstallNode();
    const auto& policies = InstallPolicies();
    const QxConf::InstallOptionsImpl options = Quiet();
    for (auto _ : state) {
        for (const Policy& p : policies) node.Op().InstallTask("bench", p.array, options);
        state.PauseTiming();
        node.Op().Remove("bench", QxConf::Selection(), NotifyOff());
        state.ResumeTiming();
    }
    state.counters["policies"] = kInstallCount;
    QxConf::PolicyCommit::SetStagedSync(previous);
}

// Writes the bytes into a new temporary file of the directory, renames it
// into place and makes it read-only.
void WriteInPlace(const fs::path& directory, const std::string& name, const std::string& bytes) {
    std::string temporary = (directory / "tmpXXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const fs::path target = directory / name;
    if (::rename(temporary.c_str(), target.c_str()) != 0) throw std::runtime_error("rename failed");
    ::chmod(target.c_str(), 0444);
}

// What a commit syncs: each file it puts in place, and a directory.
void SyncAsACommit(const fs::path& directory, const Policy& p) {
    for (const fs::path& path : {directory / p.headerName, directory / p.dataName, directory}) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("open failed");
        ::fsync(fd);
        ::close(fd);
    }
}

// range(0): 1 with the syncs of a commit per policy.
void BM_WriteFilesBaseline(benchmark::State& state) {
    const auto& policies = InstallPolicies();
    const fs::path directory = InstallNode().Scratch("baseline");
    const bool sync = state.range(0) == 1;
    for (auto _ : state) {
        fs::create_directories(directory);
        for (const Policy& p : policies) {
            WriteInPlace(directory, p.headerName, p.header);
            WriteInPlace(directory, p.dataName, p.data);
            if (sync) SyncAsACommit(directory, p);
        }
        state.PauseTiming();
        fs::remove_all(directory);
        state.ResumeTiming();
    }
    state.counters["policies"] = kInstallCount;
}

// A node with n installed policies, kept for the whole run.
Node& StatusNode(int n) {
    static std::map<int, std::unique_ptr<Node>> nodes;
    auto& node = nodes[n];
    if (!node) {
        node = std::make_unique<Node>();
        const auto policies = MakePolicies(node->Scratch("source"), n);
        const QxConf::InstallOptionsImpl options = Quiet();
        for (const Policy& p : policies) node->Op().InstallTask("bench", p.array, options);
        node->Op().SendNotify("bench");
    }
    return *node;
}

void BM_DisableEnableAll(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Node& node = StatusNode(n);
    QxConf::PolicyForwarder::OptionsImpl notify;
    for (auto _ : state) {
        node.Op().SetStatus("bench", QxConf::Selection(), QxConf::PolicyOperation::Disable, notify);
        node.Op().SetStatus("bench", QxConf::Selection(), QxConf::PolicyOperation::Enable, notify);
    }
    state.counters["policies"] = n;
}

// New policies (of a type of their own) installed one by one into the node
// of n policies: the time per install should not grow with n.
constexpr int kExtraCount = 200;

void BM_InstallIntoNode(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Node& node = StatusNode(n);
    const auto extra = MakePolicies(node.Scratch("extra"), kExtraCount, "extra");
    const QxConf::InstallOptionsImpl options = Quiet();
    QxConf::Selection added;
    added.SetPolicyTypeName("extra");
    for (auto _ : state) {
        for (const Policy& p : extra) node.Op().InstallTask("bench", p.array, options);
        state.PauseTiming();
        node.Op().Remove("bench", added, NotifyOff());
        state.ResumeTiming();
    }
    state.counters["policies"] = kExtraCount;
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Both sync modes (0, 1), five repetitions of two iterations, min / median / max.
void Repeated(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", Min)
        ->ComputeStatistics("max", Max)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Install)->Apply(Repeated);
BENCHMARK(BM_WriteFilesBaseline)->Apply(Repeated);
BENCHMARK(BM_DisableEnableAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InstallIntoNode)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps the median (or single) time per iteration of every benchmark, in
// milliseconds, for the lines printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Iteration && m_times.count(run.run_name.str()) == 0)
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
            else if (run.aggregate_name == "median" || run.aggregate_name == "min" || run.aggregate_name == "max")
                m_times[run.run_name.str() + (run.aggregate_name == "median" ? "" : "/" + run.aggregate_name)] =
                    run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() const {
        const double* install = Find("BM_Install/0/iterations:2/repeats:5");
        const double* installEach = Find("BM_Install/1/iterations:2/repeats:5");
        const double* baseline = Find("BM_WriteFilesBaseline/0/iterations:2/repeats:5");
        const double* synced = Find("BM_WriteFilesBaseline/1/iterations:2/repeats:5");
        const auto spread = [&](const char* name) {
            const double* low = Find(std::string(name) + "/min");
            const double* high = Find(std::string(name) + "/max");
            if (low && high) std::printf("  %s: min %.1f ms, max %.1f ms\n", name, *low, *high);
        };
        for (const char* name : {"BM_Install/0/iterations:2/repeats:5", "BM_Install/1/iterations:2/repeats:5",
                                 "BM_WriteFilesBaseline/0/iterations:2/repeats:5",
                                 "BM_WriteFilesBaseline/1/iterations:2/repeats:5"})
            spread(name);
        if (install && baseline)
            std::printf("install of %d policies: %.1f ms, writing their files: %.1f ms, ratio %.2f\n", kInstallCount,
                        *install, *baseline, *install / *baseline);
        if (install && synced)
            std::printf("writing their files with the syncs of the install's commits: %.1f ms, ratio %.2f "
                        "(goal <= 3)\n",
                        *synced, *install / *synced);
        if (install && installEach)
            std::printf("staged files synced by an fsync of each: %.1f ms, by one syncfs: %.1f ms\n", *install,
                        *installEach);
        const double* small = Find("BM_DisableEnableAll/1000/iterations:1");
        const double* large = Find("BM_DisableEnableAll/10000/iterations:1");
        if (small && large) {
            const double perSmall = *small * 1000.0 / (2 * 1000);
            const double perLarge = *large * 1000.0 / (2 * 10000);
            std::printf("disable + enable per policy: %.1f us at 1,000 policies, %.1f us at 10,000, ratio %.2f "
                        "(goal about 1)\n",
                        perSmall, perLarge, perLarge / perSmall);
        }
        const double* intoSmall = Find("BM_InstallIntoNode/1000/iterations:3");
        const double* intoLarge = Find("BM_InstallIntoNode/10000/iterations:3");
        if (intoSmall && intoLarge) {
            const double perSmall = *intoSmall * 1000.0 / kExtraCount;
            const double perLarge = *intoLarge * 1000.0 / kExtraCount;
            std::printf("install per policy into a node: %.1f us at 1,000 policies, %.1f us at 10,000, ratio %.2f "
                        "(goal at most 1.3)\n",
                        perSmall, perLarge, perLarge / perSmall);
        }
    }

private:
    const double* Find(const std::string& name) const {
        auto it = m_times.find(name);
        return it == m_times.end() ? nullptr : &it->second;
    }
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    QxConf::PolicyOperationTestAccess::Reset();
    return 0;
}
