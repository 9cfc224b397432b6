// GetData hands out a data file only after checking the policy certificate
// and the file's signature. Its cost is compared with the least any such
// check must do: read the file and verify one signature over it with the
// signer's key. Both run over the same files in the same run; the ratio of
// their times is printed at the end (goal: at most 1.3).

#include <QxConf/Authorization.h>
#include <QxConf/PolicyHeader.h>
#include <QxConf/PolicyHeaderImpl.h>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestPki.h"

#include <QxMub/File_t.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QxMubArray::CharArray_t;

constexpr long kSmall = 64L * 1024;
constexpr long kLarge = 4L * 1024 * 1024;

// One node with a signed policy of one data file per size.
class Node {
public:
    static Node& Get() {
        static Node node;
        return node;
    }

    const QxConf::PolicyHeader& Header(long size) const { return m_headers.at(size); }
    const fs::path& File(long size) const { return m_files.at(size); }
    const CharArray_t& RawSignature(long size) const { return m_signatures.at(size); }
    EVP_PKEY* PublicKey() const { return m_pki.Get(QxTest::TestPki::kSigner).certificate.GetPublicKey().Native(); }

private:
    Node() {
        m_pki.MakeStandard();
        fs::create_directories(m_root / "conf");
        std::ofstream(m_root / "conf" / "authorization.ini") << "[conf]\nsigner01 = sign\n";
        m_auth = std::make_unique<QxConf::Authorization>(m_root / "conf" / "authorization.ini");
        QxConf::Authorization::SetReplacement(m_auth.get());
        for (long size : {kSmall, kLarge}) Install(size);
    }

    void Install(long size) {
        std::string name = "data" + std::to_string(size) + ".txt";
        fs::path file = m_root / "datafiles" / "policies" / "benchtype" / name;
        fs::create_directories(file.parent_path());
        std::string content(static_cast<std::size_t>(size), '\0');
        std::mt19937 random(42);
        for (char& c : content) c = static_cast<char>('a' + random() % 26);
        std::ofstream(file, std::ios::binary) << content;

        // Signed the way hosts sign policies, then taken as the cache takes it.
        std::string id = "bench-" + std::to_string(size);
        QxConf::PolicyHeader unsignedHeader;
        unsignedHeader.SetContainerId(id);
        unsignedHeader.SetName("Bench Policy");
        unsignedHeader.SetTypeName("benchtype");
        unsignedHeader.SetDataFile(name);
        QxMubIo::File_t headerFile(QxMubStr::String_t((file.parent_path() / (id + "_header.xml")).string()));
        QxConf::PolicyHeader::Write(headerFile, unsignedHeader);
        QxConf::PolicyHeader::SignData(headerFile, CharArray_t(QxTest::TestPki::kSigner));
        QxConf::PolicyHeader header = QxConf::PolicyHeader::Read(headerFile);
        header.GetImpl()->SetDataReadAllowed(true);
        CharArray_t signature = header.GetSignature(0);
        m_headers.emplace(size, header);
        m_files.emplace(size, file);
        m_signatures.emplace(size, signature);
    }

    QxTest::TempDir m_root{"qxbench"};
    QxTest::ScopedEnv m_env{"QX_DATA_DIR", m_root.Path().string()};
    QxTest::TestPki m_pki{m_root.Path()};
    std::unique_ptr<QxConf::Authorization> m_auth;
    std::map<long, QxConf::PolicyHeader> m_headers;
    std::map<long, fs::path> m_files;
    std::map<long, CharArray_t> m_signatures;
};

void BM_GetData(benchmark::State& state) {
    const QxConf::PolicyHeader& header = Node::Get().Header(state.range(0));
    for (auto _ : state) {
        CharArray_t out;
        header.GetData(0, out);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Read the whole file, then one verification of its signature.
void BM_ReadAndVerify(benchmark::State& state) {
    const Node& node = Node::Get();
    const fs::path& file = node.File(state.range(0));
    const CharArray_t& signature = node.RawSignature(state.range(0));
    EVP_PKEY* key = node.PublicKey();
    for (auto _ : state) {
        std::vector<unsigned char> content(static_cast<std::size_t>(fs::file_size(file)));
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t done = 0;
        while (done < content.size()) {
            ssize_t n = ::read(fd, content.data() + done, content.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        int ok = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                 EVP_DigestVerify(context, signature.Data(), signature.Size(), content.data(), content.size()) == 1;
        EVP_MD_CTX_free(context);
        if (!ok) state.SkipWithError("verification failed");
        benchmark::DoNotOptimize(content.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Repeated, so that the ratio compares medians and a busy moment of the
// machine does not decide it.
BENCHMARK(BM_GetData)->Arg(kSmall)->Arg(kLarge)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadAndVerify)->Arg(kSmall)->Arg(kLarge)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median time per iteration of every benchmark (or the single
// run's time, when run without repetitions) for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Iteration)
                m_times.emplace(run.run_name.str(), run.GetAdjustedRealTime());
            else if (run.aggregate_name == "median")
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        for (long size : {kSmall, kLarge}) {
            std::string arg = "/" + std::to_string(size);
            auto measured = m_times.find("BM_GetData" + arg + "/repeats:5");
            auto baseline = m_times.find("BM_ReadAndVerify" + arg + "/repeats:5");
            if (measured == m_times.end() || baseline == m_times.end()) continue;
            std::printf("GetData %ld bytes: %.1f us, read + verify: %.1f us, ratio %.2f (goal <= 1.30)\n", size,
                        measured->second / 1000.0, baseline->second / 1000.0, measured->second / baseline->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Node::Get();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
