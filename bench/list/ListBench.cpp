// bench_list: GetPolicyContainer with the selection "all" on a node of
// 1,000 and of 10,000 installed policies (headers of about 2 KiB, loaded
// into the cache when the policy operation object is built). The list
// copies every selected header, so its cost per policy should not grow
// with the node: at the end it prints the cost per policy at both sizes
// and their ratio (goal: at most 1.3).
//
// BM_ListAfterChange lists right after one cached header was added again
// (as an install replaces it): the list cannot reuse what the list before
// it read of the cache, and pays for the cache's change as well.

#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyOperation.h>
#include <QxConf/Selection.h>

#include "InstalledHeaders.h"
#include "PolicyOperationTestAccess.h"
#include "RecordingControl.h"
#include "RecordingSettingsWorker.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include "SecondsReporter.h"

#include <QxConf/PolicyContainerImpl.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A node of its own with n installed policies, kept for the whole run.
class Node {
public:
    explicit Node(int count)
        : m_env("QX_DATA_DIR", m_root.Path().string()),
          m_install("QX_INSTALL_DIR", m_root.Path().string()) {
        QxBench::WriteInstalledHeaders(m_root.Path(), count);
        m_op = QxConf::PolicyOperationTestAccess::Make({&m_control, &m_worker, nullptr});
    }

    QxConf::PolicyOperation& Op() { return *m_op; }

    static Node& Get(int count) {
        static std::map<int, std::unique_ptr<Node>> nodes;
        auto& node = nodes[count];
        if (!node) node = std::make_unique<Node>(count);
        return *node;
    }

private:
    QxTest::TempDir m_root{"qxbench-list"};
    QxTest::ScopedEnv m_env;
    QxTest::ScopedEnv m_install;
    QxTest::RecordingControl m_control;
    QxTest::RecordingSettingsWorker m_worker;
    QxConf::PolicyOperationTestAccess::Owned m_op;
};

void BM_ListAll(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Node& node = Node::Get(count);
    const QxConf::Selection all;
    for (auto _ : state) {
        const QxConf::PolicyContainer list = node.Op().GetPolicyContainer("bench", all);
        if (list.GetCount() != count) state.SkipWithError("not every policy was listed");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_ListAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ListAfterChange(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Node& node = Node::Get(count);
    QxConf::PolicyContainerImpl& cache = QxConf::PolicyOperationTestAccess::Cache(node.Op());
    // Taken once: an index lookup right after a change would walk the cache.
    std::vector<QxConf::PolicyHeaderImpl*> headers(cache.begin(), cache.end());
    const QxConf::Selection all;
    std::size_t changed = 0;
    for (auto _ : state) {
        cache.Add(headers[changed]);
        changed = (changed + 7) % headers.size();
        const QxConf::PolicyContainer list = node.Op().GetPolicyContainer("bench", all);
        if (list.GetCount() != count) state.SkipWithError("not every policy was listed");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_ListAfterChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Per policy at both sizes, in nanoseconds, and their ratio.
void PrintPerPolicy(const QxBench::SecondsReporter& reporter, const char* what, const std::string& name) {
    const double small = reporter.Seconds(name + "/1000") / 1000;
    const double large = reporter.Seconds(name + "/10000") / 10000;
    std::printf("%s per policy: %.2f ns at 1,000 policies, %.2f ns at 10,000", what, small * 1e9, large * 1e9);
    if (small > 0 && large > 0) std::printf("; ratio %.2f", large / small);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QxBench::SecondsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double small = reporter.Seconds("BM_ListAll/1000") / 1000;
    const double large = reporter.Seconds("BM_ListAll/10000") / 10000;
    std::printf("\nlist all per policy: %.2f us at 1,000 policies, %.2f us at 10,000", small * 1e6, large * 1e6);
    if (small > 0 && large > 0) std::printf("; ratio %.2f (goal <= 1.3)", large / small);
    std::printf("\n");
    PrintPerPolicy(reporter, "list all", "BM_ListAll");
    PrintPerPolicy(reporter, "list all after a change", "BM_ListAfterChange");
    benchmark::Shutdown();
    QxConf::PolicyOperationTestAccess::Reset();
    return 0;
}
