// bench_package_encode: what the client does for a package install of
// 1,000 policies (a header of about 2.4 KiB and a 4 KiB data file each)
// before the bytes reach the connection.
//
//   BM_AddPolicies    reading the 2,000 files into a PolicyPackage
//   BM_AddPoliciesBatch  the same in one AddPolicies call (a few threads)
//   BM_Envelope       the install request's envelope around the packed
//                     bytes, as the forwarder builds it
//   BM_Base64Block    EVP_EncodeBlock over the packed bytes in one call:
//                     the least the envelope's byte array costs
//   BM_RequestBody    the request body as the connection takes it: the
//                     envelope with its byte array encoded piece by piece
//
// At the end it prints the size and SHA-256 of the envelope, so that a
// change of the writer can be checked to leave the bytes on the wire as
// they were (and those of the request body, which must be the same), and the times against the goals (AddPolicy 8 ms, envelope
// 15 ms for 1,000 policies).
//   QX_BENCH_POLICIES   number of policies (default 1000)

#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/InstallOptionsSoapArg.h>
#include <QxConf/PolicyPackage.h>
#include <QxConf/PolicyPackageImpl.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/RequestTransport.h>

#include <QxTlk/SOAPArgByteArray.h>
#include <QxTlk/SOAPArgInt.h>
#include <QxTlk/SOAPArgUnicodeString.h>
#include <QxTlk/SOAPEnvelope.h>

#include <EnvelopeBody.h>
#include <HttpBody.h>

#include <PolicyFiles.h>
#include <ScopedEnv.h>
#include <TempDir.h>

#include "SecondsReporter.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace RP = QxConf::RemoteProtocol;

constexpr std::size_t kHeaderTarget = 2400;
constexpr std::size_t kDataSize = 4096;

int PolicyCount() {
    const char* text = std::getenv("QX_BENCH_POLICIES");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 1000;
}

// Keeps the package bytes of the last install (when asked to: the copy is
// no part of the client's work); sends nothing.
class KeepingTransport final : public QxConf::RequestTransport {
public:
    QxTlkMsg::Messenger GetTlkMessenger() const override { return QxTlkMsg::Messenger(); }
    void SendInstallRequest(const QxMubStr::String_t&, std::int32_t, const QxMubStr::String_t&,
                            const QxMubStr::String_t&, const QxMubArray::CharArray_t& bytes,
                            const QxConf::InstallOptionsImpl&, std::int32_t) const override {
        if (keep) kept = bytes;
        sentSize = bytes.Size();
    }
    void SendSelectionRequest(const QxMubStr::String_t&, std::int32_t, std::int32_t, const QxMubStr::String_t&,
                              const QxMubStr::String_t&, const QxConf::SelectionImpl&,
                              const QxConf::PolicyForwarder::OptionsImpl&) const override {}
    QxConf::PolicyContainer SendListRequest(const QxMubStr::String_t&, std::int32_t, const QxMubStr::String_t&,
                                            const QxMubStr::String_t&, const QxConf::SelectionImpl&) const override {
        return QxConf::PolicyContainer();
    }
    QxMubConfig::ConfigGroup_t SendConfigRequest(const QxMubStr::String_t&, std::int32_t, std::int32_t,
                                                 const QxMubStr::String_t&, const QxMubStr::String_t&,
                                                 const QxMubStr::String_t&,
                                                 const QxMubConfig::ConfigGroup_t&) const override {
        return QxMubConfig::ConfigGroup_t();
    }

    bool keep = false;
    mutable QxMubArray::CharArray_t kept;
    mutable std::size_t sentSize = 0;
};

struct Policies {
    QxTest::TempDir root{"qxbench-encode"};
    std::vector<QxMubIo::File_t> headers;
    QxMubArray::CharArray_t package;
};

// Policy i with its description padded to bring the header to about
// kHeaderTarget bytes, as a signed header of the install benchmark is.
QxTest::PolicyFile Policy(int i) {
    const std::string id = "bench-" + std::to_string(i);
    std::string data(kDataSize, ' ');
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>('a' + (k * 7 + i) % 26);
    QxTest::PolicyFile p{id, "Bench policy " + std::to_string(i), "benchtype", id + ".cfg", data, "", "bench",
                         "tier=" + std::to_string(i % 7)};
    const std::size_t bare = QxTest::PolicyHeaderText(p).size();
    p.description = std::string(bare < kHeaderTarget ? kHeaderTarget - bare : 0, 'd');
    return p;
}

// Adds every policy to a new package (one by one, or in one batch) and
// installs it; answers what the install sent (its size only, unless keep).
std::shared_ptr<KeepingTransport> Pack(const std::vector<QxMubIo::File_t>& headers, bool keep, bool batch = false) {
    auto transport = std::make_shared<KeepingTransport>();
    transport->keep = keep;
    QxConf::PolicyPackage package(new QxConf::PolicyPackageImpl(transport));
    if (batch) {
        package.AddPolicies(headers);
    } else {
        for (const auto& h : headers) package.AddPolicy(h);
    }
    package.Install("node01");
    return transport;
}

// Made by the first benchmark that runs; main drops it (and its files).
std::unique_ptr<Policies> g_policies;

Policies& Get() {
    if (!g_policies) {
        g_policies = std::make_unique<Policies>();
        for (int i = 0; i < PolicyCount(); ++i)
            g_policies->headers.emplace_back(
                QxTest::WritePolicyFiles(g_policies->root.Path() / std::to_string(i), Policy(i)).string());
        g_policies->package = Pack(g_policies->headers, true)->kept;
    }
    return *g_policies;
}

// The install request as the forwarder makes it for a package; the
// envelope views the package and its own arguments.
class InstallRequest {
public:
    explicit InstallRequest(const QxMubArray::CharArray_t& package)
        : m_bytesArg(RP::kPolicyByteArrayName, std::span<const std::uint8_t>(package.Data(), package.Size())) {
        m_optionsArg.SetInstallOptions(QxConf::InstallOptionsImpl());
        m_envelope.SetMethod(RP::kInstallMethod);
        m_envelope.SetArgs(4, m_args);
    }
    InstallRequest(const InstallRequest&) = delete;
    InstallRequest& operator=(const InstallRequest&) = delete;

    const QxTlkSoap::SOAPEnvelope& Envelope() const { return m_envelope; }

private:
    QxTlkSoap::SOAPArgUnicodeString m_fileArg{RP::kPolicyInstallFilename, QxMubStr::String_t("")};
    QxTlkSoap::SOAPArgByteArray m_bytesArg;
    QxConf::InstallOptionsSoapArg m_optionsArg{RP::kPolicyInstallOptions};
    QxTlkSoap::SOAPArgInt m_methodArg{RP::kPolicyInstallMethod, RP::kInstallPackage};
    QxTlkSoap::SOAPElement* m_args[4] = {&m_fileArg, &m_bytesArg, &m_optionsArg, &m_methodArg};
    QxTlkSoap::SOAPEnvelope m_envelope;
};

// The install request's envelope as one text.
std::string Envelope(const QxMubArray::CharArray_t& package) {
    const InstallRequest request(package);
    return request.Envelope().Serialize(RP::kInstallMethod, QxMubStr::String_t(RP::kEncoding));
}

void BM_AddPolicies(benchmark::State& state) {
    Policies& p = Get();
    for (auto _ : state) benchmark::DoNotOptimize(Pack(p.headers, false)->sentSize);
}
BENCHMARK(BM_AddPolicies)->Unit(benchmark::kMillisecond);

void BM_AddPoliciesBatch(benchmark::State& state) {
    Policies& p = Get();
    for (auto _ : state) benchmark::DoNotOptimize(Pack(p.headers, false, true)->sentSize);
}
BENCHMARK(BM_AddPoliciesBatch)->Unit(benchmark::kMillisecond);

void BM_Envelope(benchmark::State& state) {
    Policies& p = Get();
    for (auto _ : state) benchmark::DoNotOptimize(Envelope(p.package));
}
BENCHMARK(BM_Envelope)->Unit(benchmark::kMillisecond);

// The request's body, its pieces handed to consume as the connection
// would take them.
template <typename Consume>
void SendBody(const QxMubArray::CharArray_t& package, Consume&& consume) {
    const InstallRequest request(package);
    QxTlkMsg::HttpBody body =
        QxTlkSoap::SerializeForSending(request.Envelope(), RP::kInstallMethod, QxMubStr::String_t(RP::kEncoding));
    for (std::size_t offset = 0; offset < body.Size();) {
        const std::string_view piece = body.From(offset);
        consume(piece);
        offset += piece.size();
    }
}

void BM_RequestBody(benchmark::State& state) {
    Policies& p = Get();
    for (auto _ : state) {
        std::size_t size = 0;
        SendBody(p.package, [&](std::string_view piece) {
            benchmark::DoNotOptimize(piece.data());
            size += piece.size();
        });
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_RequestBody)->Unit(benchmark::kMillisecond);

void BM_Base64Block(benchmark::State& state) {
    Policies& p = Get();
    std::vector<unsigned char> text(4 * ((p.package.Size() + 2) / 3) + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            EVP_EncodeBlock(text.data(), p.package.Data(), static_cast<int>(p.package.Size())));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Base64Block)->Unit(benchmark::kMillisecond);

std::string Sha256(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    char two[3];
    for (unsigned char b : digest) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

}  // namespace

int main(int argc, char** argv) {
    QxTest::TempDir dataRoot("qxbench-encode-data");
    QxTest::ScopedEnv env("QX_DATA_DIR", dataRoot.Path().string());
    benchmark::Initialize(&argc, argv);
    QxBench::SecondsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const Policies& p = Get();
    const std::string envelope = Envelope(p.package);
    std::printf("package_encode: %d policies, package %zu bytes, envelope %zu bytes, sha256 %s\n", PolicyCount(),
                p.package.Size(), envelope.size(), Sha256(envelope).c_str());
    const double scale = PolicyCount() / 1000.0;
    const auto goal = [&](const char* what, const char* name, double limitMs) {
        const double ms = reporter.Seconds(name) * 1e3;
        if (ms > 0)
            std::printf("  goal: %s at most %.1f ms: %s (%.2f ms)\n", what, limitMs * scale,
                        ms <= limitMs * scale ? "met" : "NOT met", ms);
    };
    goal("AddPolicy of every policy", "BM_AddPolicies", 8.0);
    goal("the envelope", "BM_Envelope", 15.0);
    const double batchMs = reporter.Seconds("BM_AddPoliciesBatch") * 1e3;
    if (batchMs > 0) std::printf("  AddPolicies of every policy: %.2f ms\n", batchMs);
    std::printf("  AddPolicies packs the same bytes as the AddPolicy loop: %s\n",
                Pack(p.headers, true, true)->kept == p.package ? "yes" : "NO");
    std::string sent;
    SendBody(p.package, [&](std::string_view piece) { sent.append(piece); });
    std::printf("  request body as sent: %zu bytes, sha256 %s\n", sent.size(), Sha256(sent).c_str());
    const double block = reporter.Seconds("BM_Base64Block");
    if (block > 0) std::printf("  envelope / one-call Base64: %.2f\n", reporter.Seconds("BM_Envelope") / block);
    benchmark::Shutdown();
    g_policies.reset();
    return 0;
}
