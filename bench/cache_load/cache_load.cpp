// bench_cache_load: the policy cache's hot paths.
//
//   CacheLoad/<n>        CheckPolicy() over n installed headers (about
//                        2 KiB each, 10 type directories), n = 1,000 and
//                        10,000
//   ReadParseBaseline    the 10,000 files listed, read and parsed by expat
//                        with handlers that do nothing
//   Resolve/<kind>/<n>   resolving a selection of kind 8 (all) or 3
//                        (category) over a cache of n headers
//   WalkByIndex/<n>      for contrast, GetPolicyHeader(0 .. n-1), which walks
//                        the id map from its start at every index
//
// At the end it prints the load time of 10,000 against the baseline (goal: a
// ratio of at most 1.5), the load time per policy at both sizes (goal: a
// ratio of at most 1.3) and the resolution time per cached policy at both
// sizes (goal: about equal, i.e. linear).

#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyXmlHandler.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/SelectionImpl.h>

#include "InstalledHeaders.h"

#include "SecondsReporter.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPolicies = 10000;
constexpr int kTypes = QxBench::kHeaderTypes;

// A data root of its own with count installed headers, removed at exit.
class Installation {
public:
    explicit Installation(int count) {
        char pattern[] = "/tmp/qxbench-cache-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        m_root = pattern;
        m_averageSize = QxBench::WriteInstalledHeaders(m_root, count);
    }
    ~Installation() {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    // Makes this the data root the library looks in.
    void Use() const {
        ::setenv("QX_DATA_DIR", m_root.c_str(), 1);
        ::setenv("QX_INSTALL_DIR", m_root.c_str(), 1);
    }
    fs::path PolicyDirectory() const { return m_root / "datafiles" / "policies"; }
    std::size_t AverageSize() const { return m_averageSize; }

private:
    fs::path m_root;
    std::size_t m_averageSize = 0;
};

Installation& Installed(int count = kPolicies) {
    static std::map<int, std::unique_ptr<Installation>> installations;
    auto& installation = installations[count];
    if (!installation) installation = std::make_unique<Installation>(count);
    return *installation;
}

void BM_CacheLoad(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Installed(count).Use();
    for (auto _ : state) {
        auto cache = std::make_unique<QxConf::PolicyContainerImpl>();
        const int loaded = cache->CheckPolicy();
        if (loaded != count) state.SkipWithError("not every header was loaded");
        state.PauseTiming();
        // A node loads its cache once, into a fresh heap: the next load
        // should not pay for freeing this one.
        cache.reset();
        ::malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["bytes/file"] = static_cast<double>(Installed(count).AverageSize());
}

// --- Baseline: list, read and parse with handlers that do nothing ------------

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

std::vector<std::string> SortedEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool ParseFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetElementHandler(parser, NoStart, NoEnd);
    XML_SetCharacterDataHandler(parser, NoText);
    bool ok = true;
    for (;;) {
        void* buffer = XML_GetBuffer(parser, 16 * 1024);
        const ssize_t n = ::read(fd, buffer, 16 * 1024);
        if (n < 0) { ok = false; break; }
        if (XML_ParseBuffer(parser, static_cast<int>(n), n == 0) != XML_STATUS_OK) { ok = false; break; }
        if (n == 0) break;
    }
    XML_ParserFree(parser);
    ::close(fd);
    return ok;
}

void BM_ReadParseBaseline(benchmark::State& state) {
    const std::string base = Installed().PolicyDirectory().string();
    for (auto _ : state) {
        int parsed = 0;
        for (const std::string& type : SortedEntries(base)) {
            const std::string dir = base + "/" + type;
            for (const std::string& name : SortedEntries(dir))
                if (name.ends_with("_header.xml") && ParseFile(dir + "/" + name)) ++parsed;
        }
        if (parsed != kPolicies) state.SkipWithError("not every file was parsed");
    }
}

// --- Selection resolution ------------------------------------------------------

std::unique_ptr<QxConf::PolicyContainerImpl> MemoryCache(int count) {
    auto cache = std::make_unique<QxConf::PolicyContainerImpl>();
    for (int n = 0; n < count; ++n) {
        QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> header(new QxConf::PolicyHeaderImpl());
        header->SetContainerId("pol-" + std::to_string(100000 + n));
        header->SetName("Policy " + std::to_string(n));
        header->SetTypeName("type" + std::to_string(n % kTypes));
        header->SetOwner("ops-team");
        header->SetCategory("cat" + std::to_string(n % 7));
        header->SetCategory("site-" + std::to_string(n % 13));
        header->SetAttribute("key0", "value " + std::to_string(n));
        cache->Add(header.Get());
    }
    return cache;
}

void BM_Resolve(benchmark::State& state) {
    const auto kind = static_cast<std::int32_t>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const auto cache = MemoryCache(count);
    QxConf::SelectionImpl selection;
    selection.SetKind(kind);
    selection.SetValue("site-3");
    std::size_t found = 0;
    for (auto _ : state) {
        const auto ids = QxConf::SelectionContainer::GetPolicyIds(*cache, selection);
        found = ids.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * count);
}

// For contrast: the same kind-8 walk by index, each index walking the id
// map from its first entry (what the library's own callers no longer do).
void BM_WalkByIndex(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto cache = MemoryCache(count);
    for (auto _ : state) {
        std::vector<QxMubStr::String_t> ids;
        for (int i = 0; i < cache->GetCount(); ++i) ids.push_back(cache->GetPolicyHeader(i)->GetContainerId());
        benchmark::DoNotOptimize(ids.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_CacheLoad)->Arg(1000)->Arg(kPolicies)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadParseBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Resolve)->Args({8, 1000})->Args({8, 10000})->Args({3, 1000})->Args({3, 10000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkByIndex)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QxBench::SecondsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double load = reporter.Seconds("BM_CacheLoad/" + std::to_string(kPolicies));
    const double baseline = reporter.Seconds("BM_ReadParseBaseline");
    std::printf("\ncache load of %d headers: %.1f ms; read and parse baseline: %.1f ms", kPolicies, load * 1e3,
                baseline * 1e3);
    if (load > 0 && baseline > 0) std::printf("; ratio %.2f (goal <= 1.5)", load / baseline);
    std::printf("\n");
    const double loadSmall = reporter.Seconds("BM_CacheLoad/1000") / 1000;
    const double loadLarge = load / kPolicies;
    std::printf("cache load per policy: %.1f us at 1,000, %.1f us at 10,000", loadSmall * 1e6, loadLarge * 1e6);
    if (loadSmall > 0 && loadLarge > 0) std::printf("; ratio %.2f (goal <= 1.3)", loadLarge / loadSmall);
    std::printf("\n");
    for (int kind : {8, 3}) {
        const double small = reporter.Seconds("BM_Resolve/" + std::to_string(kind) + "/1000") / 1000;
        const double large = reporter.Seconds("BM_Resolve/" + std::to_string(kind) + "/10000") / 10000;
        std::printf("resolve kind %d per policy: %.1f ns at 1,000, %.1f ns at 10,000", kind, small * 1e9,
                    large * 1e9);
        if (small > 0 && large > 0) std::printf("; ratio %.2f (goal about 1)", large / small);
        std::printf("\n");
    }
    const double small = reporter.Seconds("BM_WalkByIndex/1000") / 1000;
    const double large = reporter.Seconds("BM_WalkByIndex/10000") / 10000;
    std::printf("for contrast, the walk by index per policy: %.1f ns at 1,000, %.1f ns at 10,000", small * 1e9,
                large * 1e9);
    if (small > 0 && large > 0) std::printf("; ratio %.2f", large / small);
    std::printf("\n");
    benchmark::Shutdown();
    return 0;
}
