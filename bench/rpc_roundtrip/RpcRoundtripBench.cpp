// Calls per second of a trivial method ("ping": one integer in, one out)
// over loopback HTTP and HTTPS with keep-alive, with 1 and 8 client
// threads: through the messenger, RPC client and server of this library,
// and against bare handlers that answer the same bytes, in the same run:
// one on Beast over Asio (what the server is built on) and one on
// cpp-httplib (what the client is built on). Prints all three and the
// ratio to the bare Beast handler (the goal is at least 0.7). The cases
// take turns in short rounds, qxtlk always next to bare Beast; a second
// line per case gives the spread of the ratio of those neighbouring
// rounds, which a change in the machine's load moves far less than the
// calls per second, and the CPU time the process spent per call (client
// and server together: the other servers are idle meanwhile).
// Then the server's read of a package-sized request (one Base64 text of
// 8.7 MB): parsing the envelope and handing the text to its argument, and
// the whole call over HTTPS.
//   QX_BENCH_SECONDS   measuring time per case (default 2)
#include <QxTlk/Messenger.h>
#include <QxTlk/RpcClient.h>
#include <QxTlk/RpcServer.h>
#include <QxTlk/RpcServerCall.h>
#include <QxTlk/SOAPArgByteArray.h>
#include <QxTlk/SOAPArgInt.h>

#include "SOAPReader.h"

#include <QxMub/ConfigUpdate_t.h>

#include <TempDir.h>
#include <TestPki.h>

#include <httplib.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace {

using QxMubStr::String_t;
using Clock = std::chrono::steady_clock;

// The server's alias throughout: Pki issues and writes the key entry under it, the HTTPS servers
// load it, and CallOne names it as the target ID.
constexpr const char* kNode = "node01";
// The messenger is registered under the first part and the RPC server under the second, so calls
// go to "/bench/rpc". The bare servers answer a POST on any path; BareCaller still uses this one,
// so that the request line is alike.
constexpr const char* kBasePath = "/bench";
constexpr const char* kServerPath = "rpc";
// The server as qxconfd runs it: the default "SERVER_THREADS" workers and
// the listener's two I/O threads.
constexpr std::size_t kServerThreads = 32;

// Answers with the same envelope that CaptureExchange builds for the bare servers. A change to the
// argument or its type attribute must be made in both places, or the servers no longer send the
// same bytes.
class Ping : public QxTlkRpc::RpcServerHandler {
public:
    void Process(QxTlkRpc::RpcServerCall& call) override {
        std::int32_t value = 0;
        QxTlkSoap::SOAPArgInt in("Value", &value);
        QxTlkSoap::SOAPElement* args[] = {&in};
        // Fills `value` through the pointer held by `in`, so it has to come before `out` is built
        // from value + 1. A request with 41 is answered with 42, which TlkCaller checks.
        call.ReadRequest(1, args);
        QxTlkSoap::SOAPArgInt out("Value", value + 1);
        out.SetTypeAttribute();
        QxTlkSoap::SOAPElement* answer[] = {&out};
        auto& response = call.CreateResponse();
        response.SetArgs(1, answer);
        response.SendResponse("UTF-8");
    }
};

// Unset, non-numeric, zero and negative settings all end up at 2.0, since atof gives 0 for text
// that is no number. Fractions work: "0.5" measures for half a second.
double Seconds() {
    const char* text = std::getenv("QX_BENCH_SECONDS");
    const double value = text != nullptr ? std::atof(text) : 0.0;
    return value > 0 ? value : 2.0;
}

// Back-to-back calls on a number of threads, each with its own caller.
class Load {
public:
    // makeCaller runs once per thread, so no two threads share a connection. The callers are made
    // and first called one after another on the constructing thread.
    Load(int threads, const std::function<std::function<void()>()>& makeCaller) {
        for (int i = 0; i < threads; ++i) m_callers.push_back(makeCaller());
        for (auto& call : m_callers) call();  // connect before any clock runs
    }

    // Runs for about `seconds`; adds the calls made and the time taken.
    void Run(double seconds) {
        // The workers hold references to these two and to the elements of m_callers, so they must
        // be joined before Run returns.
        std::atomic<bool> stop{false};
        std::atomic<long> calls{0};
        std::vector<std::thread> workers;
        const double cpuStart = ProcessCpuSeconds();
        const auto start = Clock::now();
        for (auto& call : m_callers) {
            workers.emplace_back([&stop, &calls, &call] {
                // Counted locally and added once at the end, so that the threads do not contend
                // for the shared counter on each call and slow down what is measured.
                long mine = 0;
                // Relaxed order is enough: the flag hands over no data, and the total is read
                // after the joins, which order the additions before it.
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
        // Taken after the joins instead of using `seconds`: a worker finishes the call it is in
        // when `stop` is set, and that call is counted, so its time has to be counted too.
        const double taken = std::chrono::duration<double>(Clock::now() - start).count();
        m_cpuSeconds += ProcessCpuSeconds() - cpuStart;
        m_seconds += taken;
        m_calls += calls.load();
        // One entry per Run, even when no time was taken, so that the same index in two loads
        // means the same round of Compare.
        m_roundRates.push_back(taken > 0 ? static_cast<double>(calls.load()) / taken : 0.0);
    }

    // All calls over all time, not the mean of the round rates. 1000 calls in 1 s and 1000 in 3 s
    // give 500, where the mean of 1000 and 333 would give 667.
    double Rate() const { return m_seconds > 0 ? static_cast<double>(m_calls) / m_seconds : 0.0; }
    // The calls per second of each Run, in order.
    const std::vector<double>& RoundRates() const { return m_roundRates; }
    // For example, 0.5 CPU seconds over 10,000 calls are 50 microseconds per call. With several
    // threads at work the CPU time can exceed the time on the clock.
    double CpuMicrosecondsPerCall() const { return m_calls > 0 ? 1e6 * m_cpuSeconds / static_cast<double>(m_calls) : 0.0; }

private:
    // This clock adds up the CPU time of all threads of the process, so the server's threads are
    // included along with the calling ones.
    static double ProcessCpuSeconds() {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }

    // Filled in the constructor and not resized afterwards; the workers in Run rely on references
    // to its elements.
    std::vector<std::function<void()>> m_callers;
    long m_calls = 0;
    double m_seconds = 0;
    double m_cpuSeconds = 0;
    std::vector<double> m_roundRates;
};

// Even, so that both orders in Compare run equally often. With the default of 2 s a turn lasts
// 0.25 s, and one Compare of three loads takes about 6 s.
constexpr int kRounds = 8;

// The loads take turns, so that whatever else the machine does weighs on
// all alike: the first two run next to each other in every round, in the
// order first, second, third and then third, second, first, so that the
// machine's load drifting over two rounds weighs on the first two alike.
void Compare(Load& first, Load& second, Load& third) {
    Load* const forth[] = {&first, &second, &third};
    Load* const back[] = {&third, &second, &first};
    for (int round = 0; round < kRounds; ++round) {
        for (Load* load : round % 2 == 0 ? forth : back) load->Run(Seconds() / kRounds);
    }
}

// min / median / max of the ratio of one load's round to the other's
// round next to it.
struct RoundRatios {
    // All stay zero when no pair of rounds could be compared; `rounds` tells how many pairs went
    // into the figures.
    double min = 0, median = 0, max = 0;
    std::size_t rounds = 0;
};

// Pairs the rounds by index, which is valid for loads that went through the same Compare. Surplus
// rounds of the longer list are left out, and so are rounds in which the base made no calls, since
// they would divide by zero.
RoundRatios RatiosOfRounds(const Load& load, const Load& base) {
    std::vector<double> ratios;
    const auto& rates = load.RoundRates();
    const auto& baseRates = base.RoundRates();
    for (std::size_t i = 0; i < rates.size() && i < baseRates.size(); ++i) {
        if (baseRates[i] > 0) ratios.push_back(rates[i] / baseRates[i]);
    }
    RoundRatios result;
    // front() and back() below need at least one element.
    if (ratios.empty()) return result;
    std::sort(ratios.begin(), ratios.end());
    result.min = ratios.front();
    result.max = ratios.back();
    // An even count has no middle element, so the two around the middle are averaged: with eight
    // ratios, the sorted entries 3 and 4.
    result.median = ratios.size() % 2 == 1 ? ratios[ratios.size() / 2]
                                           : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
    result.rounds = ratios.size();
    return result;
}

// Port 0 leaves the choice of a free port to the system, so the callers' address is built from
// GetListenPort once the messenger exists. The thread count is the one BareServer gives its pool.
QxMubConfig::Configuration_t TransportConfig() {
    QxMubConfig::Configuration_t config{String_t("tlk.http.ext.conf")};
    config.SetAttrValue("SERVER_PORT", "0");
    config.SetAttrValue("SERVER_THREADS", std::to_string(kServerThreads));
    return config;
}

// RunCase and ReportPackageCall call this before they create a messenger, with the value that fits
// the transport they are about to use.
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

// Serializes both envelopes once, without a network, with the values of the real call: 41 goes in
// and 42 comes back. The answer carries the method name with "Response" appended and, unlike the
// request, a type attribute, as Ping sends it.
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
        // Has to come before Issue, which names kCa as the issuer. The clients' kSigner identity
        // is not issued here either, but is fetched from the same PKI later.
        pki.MakeStandard();
        pki.Issue(kNode, QxTest::TestPki::kCa);
        // Needed by the library's servers, which find their key by alias in the key store
        // directory; the bare servers take certificate and key from memory.
        pki.WriteKeyEntry(kNode);
    }
    // Each call makes a store of its own because the SSL context that receives it takes it over
    // and frees it. One store shared by both bare servers would be freed twice. Adding the
    // certificate takes a separate reference, so the PKI keeps its own.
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
            // Given a trust store, SSLServer requires a client certificate that chains to it, so
            // the handshake is mutual here as in the Beast baseline.
            m_server = std::make_unique<httplib::SSLServer>(node.certificate.Native(), node.privateKey.Native(),
                                                            tls->NewTrustStore());
        } else {
            m_server = std::make_unique<httplib::Server>();
        }
        // cpp-httplib keeps a worker busy for as long as a connection stays open, so the pool must
        // be at least as large as the number of clients; 32 workers cover the 8 used here. The
        // server takes ownership of the pool.
        m_server->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
        m_server->set_tcp_nodelay(true);
        m_server->set_keep_alive_max_count(100000);
        // With 0.25 s turns this server's load can wait four turns, about 1 s, between two of its
        // rounds. The server may then close the idle connection, which is why BareCaller tries a
        // second time.
        m_server->set_keep_alive_timeout(1);
        // Copied into the handler, so this server does not depend on the lifetime of `exchange`.
        const std::string answer = exchange.answer;
        m_server->Post(".*", [answer](const httplib::Request&, httplib::Response& res) {
            res.set_content(answer, "text/xml; charset=utf-8");
        });
        // Binding happens here, before the thread starts, so that the port is known when the
        // constructor returns. listen_after_bind blocks until stop() and therefore needs its own
        // thread.
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        while (!m_server->is_running()) std::this_thread::yield();
    }
    ~BareServer() {
        // Makes listen_after_bind return; without it the join would wait forever.
        m_server->stop();
        m_thread.join();
    }
    int Port() const { return m_port; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

// The baseline of the server's library: Beast alone, as many I/O threads
// as the messenger's listener, answering on the I/O thread.
class BareBeastServer {
public:
    // The acceptor is built from m_io, which works because m_io is declared before it: members are
    // initialized in the order of their declaration.
    BareBeastServer(const Exchange& exchange, const Pki* tls) : m_answer(exchange.answer), m_acceptor(m_io) {
        if (tls != nullptr) {
            const auto& node = tls->pki.Get(kNode);
            m_tls = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
            SSL_CTX* ctx = m_tls->native_handle();
            // The context takes its own references to certificate and key, but takes over the
            // store passed below.
            SSL_CTX_use_certificate(ctx, node.certificate.Native());
            SSL_CTX_use_PrivateKey(ctx, node.privateKey.Native());
            SSL_CTX_set_cert_store(ctx, tls->NewTrustStore());
            // Both flags are needed: the first asks the client for a certificate, the second fails
            // the handshake if none comes. The callers present the one of kSigner.
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        }
        const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
        m_acceptor.open(endpoint.protocol());
        m_acceptor.bind(endpoint);
        m_acceptor.listen();
        // The first accept must be pending before the threads start, because run() returns at once
        // when the context has no work.
        Accept();
        for (int i = 0; i < 2; ++i) m_threads.emplace_back([this] { m_io.run(); });
    }
    ~BareBeastServer() {
        // Makes run() return although an accept and reads are still pending. The joins then ensure
        // that no handler is running while the members are destroyed.
        m_io.stop();
        for (auto& t : m_threads) t.join();
    }
    int Port() const { return m_acceptor.local_endpoint().port(); }

private:
    // One connection, alternating between Read and Answer. Nobody but the pending handler owns the
    // session: each handler holds a shared pointer and passes it on by starting the next
    // operation. On an error, such as the client closing, no operation follows, the last pointer
    // goes and the connection closes with it.
    template <class Stream>
    struct Session : std::enable_shared_from_this<Session<Stream>> {
        template <class... Args>
        explicit Session(const std::string& a, Args&&... args) : answer(a), stream(std::forward<Args>(args)...) {}
        void Read() {
            // Beast requires an empty message to read into, so the previous request is cleared
            // first.
            request = {};
            boost::beast::http::async_read(stream, buffer, request,
                                           [self = this->shared_from_this()](boost::beast::error_code ec, std::size_t) {
                                               if (!ec) self->Answer();
                                           });
        }
        void Answer() {
            // HTTP version 1.1, written as 11. Assigning a new response also drops the header
            // fields of the previous one.
            response = {boost::beast::http::status::ok, 11};
            response.set(boost::beast::http::field::content_type, "text/xml; charset=utf-8");
            response.body() = answer;
            response.keep_alive(request.keep_alive());
            // Sets Content-Length from the body, so it must follow the body's assignment. On a
            // kept connection the client needs the length to tell where the answer ends.
            response.prepare_payload();
            boost::beast::http::async_write(stream, response,
                                            [self = this->shared_from_this()](boost::beast::error_code ec, std::size_t) {
                                                if (!ec) self->Read();
                                            });
        }
        // Refers to the server's m_answer, so the text is not copied per connection, and the
        // server has to outlive its sessions.
        const std::string& answer;
        Stream stream;
        // Kept for the whole connection, as a read may leave bytes in it that belong to the next
        // request.
        boost::beast::flat_buffer buffer;
        boost::beast::http::request<boost::beast::http::string_body> request;
        // A member and not a local variable of Answer: async_write does not copy the message,
        // which must exist until the write has completed.
        boost::beast::http::response<boost::beast::http::string_body> response;
    };

    void Accept() {
        // Two threads run the context, so each connection gets a strand, which keeps its handlers
        // from running at the same time.
        m_acceptor.async_accept(boost::asio::make_strand(m_io), [this](boost::beast::error_code ec,
                                                                       boost::asio::ip::tcp::socket socket) {
            if (ec) return;
            // Sends small answers at once instead of holding them back until earlier data is
            // acknowledged.
            socket.set_option(boost::asio::ip::tcp::no_delay(true));
            if (m_tls) {
                using Tls = boost::beast::ssl_stream<boost::beast::tcp_stream>;
                // Has to be owned by a shared pointer before Read runs, because Read calls
                // shared_from_this. Over TLS the handshake handler owns the session until Read
                // takes over.
                auto session = std::make_shared<Session<Tls>>(m_answer, std::move(socket), *m_tls);
                session->stream.async_handshake(boost::asio::ssl::stream_base::server,
                                                [session](boost::beast::error_code e) {
                                                    if (!e) session->Read();
                                                });
            } else {
                std::make_shared<Session<boost::beast::tcp_stream>>(m_answer, std::move(socket))->Read();
            }
            // One async_accept takes one connection, so the next is started here. The pending
            // accept also keeps run() from returning while no client is connected.
            Accept();
        });
    }

    // The order of these members matters. Handlers left in m_io own sessions that refer to
    // m_answer and use m_tls; they are destroyed together with m_io, so both must be declared
    // before it to be destroyed after it.
    std::string m_answer;
    std::unique_ptr<boost::asio::ssl::context> m_tls;
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::vector<std::thread> m_threads;
};

// The returned function refers to `exchange`, which must outlive it, but shares ownership of the
// client, because std::function needs something it can copy.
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
        // A kept connection the server has closed in the meantime fails
        // once; a second failure is a fault.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The result is false when no answer came at all, so it is tested before the status is
            // read.
            auto res = client->Post(path.c_str(), exchange.request, "text/xml; charset=utf-8");
            if (res && res->status == 200) return;
        }
        std::fprintf(stderr, "rpc_roundtrip: the bare cpp-httplib server did not answer\n");
        std::exit(1);
    };
}

// One call of the method with one argument, through a new client and call
// as the request transport makes them; answers "Value".
std::int32_t CallOne(const QxMubConfig::Configuration_t& config, QxTlkMsg::Messenger& messenger,
                     const QxMubNet::URI_t& uri, const char* method, QxTlkSoap::SOAPElement& argument) {
    QxTlkRpc::RpcClient client(config, messenger);
    QxTlkRpc::RpcCall call = client.CreateCall(uri, QxTlkRpc::RpcCall::Options().SetTargetID(kNode));
    QxTlkSoap::SOAPElement* args[] = {&argument};
    call.SetMethod(method);
    call.SetArgs(1, args);
    // Invoke writes the result here through `receiver`, so it is read after that call.
    std::int32_t answer = 0;
    QxTlkSoap::SOAPArgInt receiver("Value", &answer);
    QxTlkSoap::SOAPElement* receivers[] = {&receiver};
    call.Invoke(1, receivers, "UTF-8");
    return answer;
}

// Without TLS the key store path is empty. Configuration and address are captured by value and the
// messenger is shared, so the returned function needs nothing of this scope.
std::function<void()> TlkCaller(const std::string& address, const char* alias, const Pki* tls) {
    QxTlkMsg::Messenger::Options options;
    options.SendOnly(true);
    options.SetKeyStore(tls != nullptr ? tls->pki.KeyStoreDirectory() : std::filesystem::path(), alias);
    // One messenger per client thread, as each client process has its own.
    const QxMubConfig::Configuration_t config = TransportConfig();
    auto messenger = std::make_shared<QxTlkMsg::Messenger>(config, options);
    const QxMubNet::URI_t uri{String_t(address)};
    return [config, messenger, uri] {
        QxTlkSoap::SOAPArgInt value("Value", 41);
        // The answer is checked within the measured call, so that calls which fail quickly cannot
        // pass for a high rate.
        if (CallOne(config, *messenger, uri, "ping", value) != 42) std::abort();
    };
}

// The rates come in the order Beast, cpp-httplib, qxtlk. With 28,000 calls per second for Beast
// and 21,000 for qxtlk the first ratio is 0.75, above the goal.
void Report(const char* transport, int threads, double beast, double httplib, double tlk) {
    std::printf("%-5s %d thread%s  bare Beast %9.0f calls/s   bare cpp-httplib %9.0f calls/s   qxtlk %9.0f calls/s"
                "   ratio %.2f (to cpp-httplib %.2f)\n",
                transport, threads, threads == 1 ? " " : "s", beast, httplib, tlk, tlk / beast, tlk / httplib);
    // Shows the line at once even when the output goes to a file or pipe, as the next case takes
    // seconds.
    std::fflush(stdout);
}

// Takes the loads in the order of the ratio, qxtlk before Beast, which is the reverse of the order
// in which RunCase passes them to Compare.
void ReportRounds(const char* transport, int threads, const Load& tlk, const Load& beast) {
    const RoundRatios r = RatiosOfRounds(tlk, beast);
    std::printf("%-5s %d thread%s  qxtlk / bare Beast in neighbouring rounds of %.2f s: min %.2f / median %.2f / max "
                "%.2f of %zu   CPU per call: qxtlk %.0f us, bare Beast %.0f us\n",
                transport, threads, threads == 1 ? " " : "s", Seconds() / kRounds, r.min, r.median, r.max, r.rounds,
                tlk.CpuMicrosecondsPerCall(), beast.CpuMicrosecondsPerCall());
    std::fflush(stdout);
}

// Measures one transport, where a null `tls` means plain HTTP for servers and callers alike. The
// three servers exist side by side on ports of their own, and the loads of each pass end before
// the servers do.
void RunCase(const char* transport, const Exchange& exchange, const Pki* tls) {
    SetCertificateInstalled(tls != nullptr);
    // Registered by reference, so it is declared before the server in order to outlive it.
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
    BareBeastServer bareBeast(exchange, tls);
    for (int threads : {1, 8}) {
        Load beastLoad(threads, [&] { return BareCaller(exchange, bareBeast.Port(), tls); });
        Load bareLoad(threads, [&] { return BareCaller(exchange, bare.Port(), tls); });
        Load tlkLoad(threads, [&] { return TlkCaller(address, QxTest::TestPki::kSigner, tls); });
        // qxtlk has to be the second load: only the first two are neighbours in each round, and
        // ReportRounds compares exactly those.
        Compare(beastLoad, tlkLoad, bareLoad);
        Report(transport, threads, beastLoad.Rate(), bareLoad.Rate(), tlkLoad.Rate());
        ReportRounds(transport, threads, tlkLoad, beastLoad);
    }
}

// The package a node distributes: 1,000 policies, 6.5 MB of text.
QxMubArray::CharArray_t PackageBytes() {
    std::string text;
    text.reserve(6500000);
    // Stops after the line that reaches 6,500,000 bytes, so the size is slightly above that.
    // Base64 makes 4 characters of 3 bytes, which turns 6.5 MB into about 8.7 MB.
    for (int i = 0; text.size() < 6500000; ++i) text += "POLICY_" + std::to_string(i) + "=value of setting " + std::to_string(i * 7) + "\n";
    return QxMubArray::CharArray_t(text);
}

// Installs nothing: it has the package decoded and answers its size, which ReportPackageCall
// compares with what it sent. About 6.5 million fits easily into the 32-bit answer.
class InstallPackage : public QxTlkRpc::RpcServerHandler {
public:
    void Process(QxTlkRpc::RpcServerCall& call) override {
        QxMubArray::CharArray_t package;
        QxTlkSoap::SOAPArgByteArray in("Package", &package);
        QxTlkSoap::SOAPElement* args[] = {&in};
        call.ReadRequest(1, args);
        QxTlkSoap::SOAPArgInt out("Value", static_cast<std::int32_t>(package.Size()));
        out.SetTypeAttribute();
        QxTlkSoap::SOAPElement* answer[] = {&out};
        auto& response = call.CreateResponse();
        response.SetArgs(1, answer);
        response.SendResponse("UTF-8");
    }
};

struct Spread {
    std::vector<double> ms;
    void Add(Clock::time_point from, Clock::time_point to) {
        ms.push_back(std::chrono::duration<double, std::milli>(to - from).count());
    }
    // Sorts the times in place and needs at least one. The middle entry is the true median when
    // their number is odd.
    std::string Text() {
        std::sort(ms.begin(), ms.end());
        char text[96];
        std::snprintf(text, sizeof(text), "%.1f / %.1f / %.1f ms", ms.front(), ms[ms.size() / 2], ms.back());
        return text;
    }
};

// Odd, so that Spread::Text finds a middle entry: index 3 of 0 to 6.
constexpr int kLargeRuns = 7;

void ReportEnvelopeRead(const QxMubArray::CharArray_t& package) {
    QxTlkSoap::SOAPArgByteArray value("Package", package);
    QxTlkSoap::SOAPElement* args[] = {&value};
    QxTlkSoap::SOAPEnvelope envelope;
    envelope.SetArgs(1, args);
    const std::string document = envelope.Serialize("installPackage", "UTF-8");
    QxTlkSoap::XmlLimits limits;
    // 64u << 20 is 67,108,864, far above the 8.7 million characters of this package's text.
    limits.maxText = 64u << 20;
    Spread inspect, deliver;
    for (int run = 0; run < kLargeRuns; ++run) {
        // A new reader for each run, made before the clock starts, so that its construction is not
        // part of the figures.
        QxTlkSoap::SOAPReader reader(document, limits);
        const auto start = Clock::now();
        reader.Inspect();
        // Ends the time of Inspect and starts that of Deliver, so nothing falls between the two.
        const auto inspected = Clock::now();
        QxMubArray::CharArray_t received;
        QxTlkSoap::SOAPArgByteArray receiver("Package", &received);
        QxTlkSoap::SOAPElement* receivers[] = {&receiver};
        reader.Deliver(1, receivers);
        const auto delivered = Clock::now();
        // Checked after the last clock reading, so it costs no measured time.
        if (received.Size() != package.Size()) std::abort();
        inspect.Add(start, inspected);
        deliver.Add(inspected, delivered);
    }
    std::printf("package envelope %.1f MB, one Base64 text: server parse (Inspect) %s, to the argument with its decoding "
                "(Deliver) %s (min / median / max of %d)\n",
                static_cast<double>(document.size()) / 1e6, inspect.Text().c_str(), deliver.Text().c_str(), kLargeRuns);
    std::fflush(stdout);
}

void ReportPackageCall(const QxMubArray::CharArray_t& package, const Pki& tls) {
    // Set again although the HTTPS case before it did so, so that this measurement does not depend
    // on what ran earlier.
    SetCertificateInstalled(true);
    InstallPackage handler;
    QxTlkMsg::Messenger::Options options;
    options.SetBasePath(kBasePath);
    options.SetKeyStore(tls.pki.KeyStoreDirectory(), kNode);
    QxTlkMsg::Messenger messenger(TransportConfig(), options);
    QxTlkRpc::RpcServer server(TransportConfig(), QxTlkRpc::RpcServer::Options().SetBasePath(kServerPath));
    server.Register("installPackage", handler);
    messenger.Register(server.GetMessageHandler(), true, 1);
    const QxMubNet::URI_t uri{String_t("https://127.0.0.1:" + std::to_string(messenger.GetListenPort()) + kBasePath +
                                       "/" + kServerPath)};
    QxTlkMsg::Messenger::Options clientOptions;
    clientOptions.SendOnly(true);
    clientOptions.SetKeyStore(tls.pki.KeyStoreDirectory(), QxTest::TestPki::kSigner);
    const QxMubConfig::Configuration_t config = TransportConfig();
    // One client serves all runs, and no call is made before the clock starts, unlike in Load. Any
    // connection set-up therefore falls into the first run, which can raise the maximum but hardly
    // moves the median.
    QxTlkMsg::Messenger client(config, clientOptions);
    Spread calls;
    for (int run = 0; run < kLargeRuns; ++run) {
        const auto start = Clock::now();
        // Within the measured time, so the figure includes building the argument from the package.
        QxTlkSoap::SOAPArgByteArray value("Package", package);
        if (CallOne(config, client, uri, "installPackage", value) != static_cast<std::int32_t>(package.Size()))
            std::abort();
        calls.Add(start, Clock::now());
    }
    std::printf("package call over HTTPS, the same envelope: %s (min / median / max of %d)\n", calls.Text().c_str(),
                kLargeRuns);
    std::fflush(stdout);
}

}  // namespace

int main() {
    // Declared first, so that the directory outlives the PKI kept in it. The environment variable
    // is set right after it, before any messenger is created.
    QxTest::TempDir root("qxbench");
    ::setenv("QX_DATA_DIR", root.Path().string().c_str(), 1);
    // Lives until the end of main, as the callers of both cases refer to it.
    const Exchange exchange = CaptureExchange();
    const Pki pki(root.Path());
    std::printf("rpc_roundtrip: trivial method over loopback with keep-alive, %.1f s per case\n", Seconds());
    RunCase("HTTP", exchange, nullptr);
    RunCase("HTTPS", exchange, &pki);
    const QxMubArray::CharArray_t package = PackageBytes();
    ReportEnvelopeRead(package);
    ReportPackageCall(package, pki);
    return 0;
}
