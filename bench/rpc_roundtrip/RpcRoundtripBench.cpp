// Calls per second of a trivial method ("ping": one integer in, one out)
// over loopback HTTP and HTTPS with keep-alive, with 1 and 8 client
// threads: through the messenger, RPC client and server of this library,
// and against a bare cpp-httplib handler that answers the same bytes, in
// the same run. Prints both and their ratio (the goal is at least 0.7).
//   QX_BENCH_SECONDS   measuring time per case (default 2)
#include <QxTlk/Messenger.h>
#include <QxTlk/RpcClient.h>
#include <QxTlk/RpcServer.h>
#include <QxTlk/RpcServerCall.h>
#include <QxTlk/SOAPArgInt.h>

#include <QxMub/ConfigUpdate_t.h>

#include <TempDir.h>
#include <TestPki.h>

#include <httplib.h>

#include <openssl/x509_vfy.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using QxMubStr::String_t;
using Clock = std::chrono::steady_clock;

constexpr const char* kNode = "node01";
constexpr const char* kBasePath = "/bench";
constexpr const char* kServerPath = "rpc";
constexpr std::size_t kServerThreads = 32;

class Ping : public QxTlkRpc::RpcServerHandler {
public:
    void Process(QxTlkRpc::RpcServerCall& call) override {
        std::int32_t value = 0;
        QxTlkSoap::SOAPArgInt in("Value", &value);
        QxTlkSoap::SOAPElement* args[] = {&in};
        call.ReadRequest(1, args);
        QxTlkSoap::SOAPArgInt out("Value", value + 1);
        out.SetTypeAttribute();
        QxTlkSoap::SOAPElement* answer[] = {&out};
        auto& response = call.CreateResponse();
        response.SetArgs(1, answer);
        response.SendResponse("UTF-8");
    }
};

double Seconds() {
    const char* text = std::getenv("QX_BENCH_SECONDS");
    const double value = text != nullptr ? std::atof(text) : 0.0;
    return value > 0 ? value : 2.0;
}

// Back-to-back calls on a number of threads, each with its own caller.
class Load {
public:
    Load(int threads, const std::function<std::function<void()>()>& makeCaller) {
        for (int i = 0; i < threads; ++i) m_callers.push_back(makeCaller());
        for (auto& call : m_callers) call();  // connect before any clock runs
    }

    // Runs for about `seconds`; adds the calls made and the time taken.
    void Run(double seconds) {
        std::atomic<bool> stop{false};
        std::atomic<long> calls{0};
        std::vector<std::thread> workers;
        const auto start = Clock::now();
        for (auto& call : m_callers) {
            workers.emplace_back([&stop, &calls, &call] {
                long mine = 0;
                while (!stop.load(std::memory_order_relaxed)) {
                    call();
                    ++mine;
                }
                calls += mine;
            });
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        stop = true;
        for (auto& w : workers) w.join();
        m_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        m_calls += calls.load();
    }

    double Rate() const { return m_seconds > 0 ? static_cast<double>(m_calls) / m_seconds : 0.0; }

private:
    std::vector<std::function<void()>> m_callers;
    long m_calls = 0;
    double m_seconds = 0;
};

// The two loads take turns, so that whatever else the machine does weighs
// on both alike.
void Compare(Load& bare, Load& tlk) {
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        bare.Run(Seconds() / kRounds);
        tlk.Run(Seconds() / kRounds);
    }
}

QxMubConfig::Configuration_t TransportConfig() {
    QxMubConfig::Configuration_t config{String_t("tlk.http.ext.conf")};
    config.SetAttrValue("SERVER_PORT", "0");
    config.SetAttrValue("SERVER_THREADS", std::to_string(kServerThreads));
    return config;
}

void SetCertificateInstalled(bool on) {
    QxMubConfig::Configuration_t config{String_t("sec.cm.certificates")};
    config.SetAttrValue("CERT_INSTALLED", on ? "true" : "false");
    QxMubConfig::ConfigUpdate_t update;
    update.SetConfig(config);
    update.Apply();
}

// The request a client sends and the answer the server gives, as bytes.
struct Exchange {
    std::string request;
    std::string answer;
};

Exchange CaptureExchange() {
    QxTlkSoap::SOAPArgInt value("Value", 41);
    QxTlkSoap::SOAPElement* args[] = {&value};
    QxTlkSoap::SOAPEnvelope request;
    request.SetArgs(1, args);
    QxTlkSoap::SOAPArgInt answerValue("Value", 42);
    answerValue.SetTypeAttribute();
    QxTlkSoap::SOAPElement* answerArgs[] = {&answerValue};
    QxTlkSoap::SOAPEnvelope answer;
    answer.SetArgs(1, answerArgs);
    return Exchange{request.Serialize("ping", "UTF-8"), answer.Serialize("pingResponse", "UTF-8")};
}

struct Pki {
    explicit Pki(const std::filesystem::path& root) : pki(root, QxTest::KeyType::Ec) {
        pki.MakeStandard();
        pki.Issue(kNode, QxTest::TestPki::kCa);
        pki.WriteKeyEntry(kNode);
    }
    X509_STORE* NewTrustStore() const {
        X509_STORE* store = X509_STORE_new();
        X509_STORE_add_cert(store, pki.Get(QxTest::TestPki::kCa).certificate.Native());
        return store;
    }
    QxTest::TestPki pki;
};

// The baseline: cpp-httplib alone, tuned as the messenger tunes it.
class BareServer {
public:
    BareServer(const Exchange& exchange, const Pki* tls) {
        if (tls != nullptr) {
            const auto& node = tls->pki.Get(kNode);
            m_server = std::make_unique<httplib::SSLServer>(node.certificate.Native(), node.privateKey.Native(),
                                                            tls->NewTrustStore());
        } else {
            m_server = std::make_unique<httplib::Server>();
        }
        m_server->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
        m_server->set_tcp_nodelay(true);
        m_server->set_keep_alive_max_count(100000);
        m_server->set_keep_alive_timeout(1);
        const std::string answer = exchange.answer;
        m_server->Post(".*", [answer](const httplib::Request&, httplib::Response& res) {
            res.set_content(answer, "text/xml; charset=utf-8");
        });
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        while (!m_server->is_running()) std::this_thread::yield();
    }
    ~BareServer() {
        m_server->stop();
        m_thread.join();
    }
    int Port() const { return m_port; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

std::function<void()> BareCaller(const Exchange& exchange, int port, const Pki* tls) {
    std::shared_ptr<httplib::ClientImpl> client;
    if (tls != nullptr) {
        const auto& me = tls->pki.Get(QxTest::TestPki::kSigner);
        auto ssl = std::make_shared<httplib::SSLClient>("127.0.0.1", port, me.certificate.Native(),
                                                        me.privateKey.Native());
        ssl->enable_server_certificate_verification(false);
        client = ssl;
    } else {
        client = std::make_shared<httplib::ClientImpl>("127.0.0.1", port);
    }
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    const std::string path = std::string(kBasePath) + "/" + kServerPath;
    return [client, path, &exchange] {
        auto res = client->Post(path.c_str(), exchange.request, "text/xml; charset=utf-8");
        if (!res || res->status != 200) std::abort();
    };
}

std::function<void()> TlkCaller(const std::string& address, const char* alias, const Pki* tls) {
    QxTlkMsg::Messenger::Options options;
    options.SendOnly(true);
    options.SetKeyStore(tls != nullptr ? tls->pki.KeyStoreDirectory() : std::filesystem::path(), alias);
    // One messenger per client thread, as each client process has its own.
    const QxMubConfig::Configuration_t config = TransportConfig();
    auto messenger = std::make_shared<QxTlkMsg::Messenger>(config, options);
    const QxMubNet::URI_t uri{String_t(address)};
    return [config, messenger, uri] {
        // A new client, call and arguments per call, as the request
        // transport makes them.
        QxTlkRpc::RpcClient client(config, *messenger);
        QxTlkRpc::RpcCall call = client.CreateCall(uri, QxTlkRpc::RpcCall::Options().SetTargetID(kNode));
        QxTlkSoap::SOAPArgInt value("Value", 41);
        QxTlkSoap::SOAPElement* args[] = {&value};
        call.SetMethod("ping");
        call.SetArgs(1, args);
        std::int32_t answer = 0;
        QxTlkSoap::SOAPArgInt receiver("Value", &answer);
        QxTlkSoap::SOAPElement* receivers[] = {&receiver};
        call.Invoke(1, receivers, "UTF-8");
        if (answer != 42) std::abort();
    };
}

void Report(const char* transport, int threads, double bare, double tlk) {
    std::printf("%-5s %d thread%s  bare cpp-httplib %9.0f calls/s   qxtlk %9.0f calls/s   ratio %.2f\n", transport,
                threads, threads == 1 ? " " : "s", bare, tlk, tlk / bare);
    std::fflush(stdout);
}

void RunCase(const char* transport, const Exchange& exchange, const Pki* tls) {
    SetCertificateInstalled(tls != nullptr);
    Ping ping;
    QxTlkMsg::Messenger::Options options;
    options.SetBasePath(kBasePath);
    if (tls != nullptr) options.SetKeyStore(tls->pki.KeyStoreDirectory(), kNode);
    QxTlkMsg::Messenger messenger(TransportConfig(), options);
    QxTlkRpc::RpcServer server(TransportConfig(), QxTlkRpc::RpcServer::Options().SetBasePath(kServerPath));
    server.Register("ping", ping);
    messenger.Register(server.GetMessageHandler(), true, 1);
    const std::string address = std::string(tls != nullptr ? "https" : "http") + "://127.0.0.1:" +
                                std::to_string(messenger.GetListenPort()) + kBasePath + "/" + kServerPath;
    BareServer bare(exchange, tls);
    for (int threads : {1, 8}) {
        Load bareLoad(threads, [&] { return BareCaller(exchange, bare.Port(), tls); });
        Load tlkLoad(threads, [&] { return TlkCaller(address, QxTest::TestPki::kSigner, tls); });
        Compare(bareLoad, tlkLoad);
        Report(transport, threads, bareLoad.Rate(), tlkLoad.Rate());
    }
}

}  // namespace

int main() {
    QxTest::TempDir root("qxbench");
    ::setenv("QX_DATA_DIR", root.Path().string().c_str(), 1);
    const Exchange exchange = CaptureExchange();
    const Pki pki(root.Path());
    std::printf("rpc_roundtrip: trivial method over loopback with keep-alive, %.1f s per case\n", Seconds());
    RunCase("HTTP", exchange, nullptr);
    RunCase("HTTPS", exchange, &pki);
    return 0;
}
