/*
 * Accepts TCP connections on one port and turns each admitted socket into a session, plain or TLS,
 * that then runs by itself. Construction binds, arms the first accept and starts the I/O threads;
 * each completed accept arms the next, directly or after a pause. Once those threads run, the
 * acceptor is touched only on its own strand, which Stop also uses to close it. Stop then ends the
 * sessions, the workers and the I/O threads, in that order.
 */
#include "HttpListener.h"

#include "HttpSession.h"
#include "TlkMessages.h"

#include <QxMub/ConnectException_t.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <openssl/err.h>

#include <thread>
#include <vector>

namespace QxTlkMsg {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// How long Stop waits for the answers of the handlers that were running.
constexpr std::chrono::milliseconds kStopGrace(3000);
// After a failed accept (no descriptors left, say) the next waits a little.
constexpr std::chrono::milliseconds kAcceptRetry(50);

[[noreturn]] void ListenFailed(const ListenerSettings& settings, const std::string& reason) {
    throw QxMubNet::ConnectException_t(TlkError(TlkMsg::ListenFailed) << settings.address << settings.port << reason);
}

}  // namespace

// The accept and timer handlers capture a bare this, so the I/O threads must be joined before any
// member goes.
struct HttpListener::Impl {
    Impl(const ListenerSettings& settings, const ListenerTls* tls, Dispatch dispatch, ErrorBody errorBody)
        : shared(settings, std::move(dispatch), std::move(errorBody)), acceptor(asio::make_strand(io)) {
        // Comes before Accept, because Admit picks the session type by whether tlsContext is set.
        if (tls != nullptr) SetUpTls(settings, *tls);
        Bind(settings);
        Accept();
        const std::size_t n = settings.ioThreads == 0 ? 1 : settings.ioThreads;
        // Threads start last: a failed Bind throws while there is no I/O thread to join.
        for (std::size_t i = 0; i < n; ++i) threads.emplace_back([this] { io.run(); });
    }

    ~Impl() { Stop(); }

    void SetUpTls(const ListenerSettings& settings, const ListenerTls& tls) {
        tlsContext.emplace(asio::ssl::context::tls_server);
        // An empty setup function counts as a failure too.
        if (!tls.setup || !tls.setup(*tlsContext->native_handle())) {
            // OpenSSL's error queue belongs to the thread; entries left there could be taken for
            // the failure of a later call.
            ERR_clear_error();
            ListenFailed(settings, "the TLS context could not be set up");
        }
        shared.peerIdentity = tls.peerIdentity;
    }

    // Exclusive: a port another server holds is a failure, never shared.
    void Bind(const ListenerSettings& settings) {
        beast::error_code ec;
        const asio::ip::address address = asio::ip::make_address(settings.address, ec);
        if (ec) ListenFailed(settings, ec.message());
        const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.port));
        acceptor.open(endpoint.protocol(), ec);
        // Lets a restarted server bind while old connections of the port are still in TIME_WAIT.
        // Each step runs only if the one before succeeded, so ec keeps the first failure.
        if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acceptor.bind(endpoint, ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) ListenFailed(settings, ec.message());
        // With port 0 in the settings the system has chosen one; this is the real number.
        port = acceptor.local_endpoint().port();
    }

    void Accept() {
        // Each socket gets a strand of its own: handlers of one session never overlap, while
        // different sessions run in parallel.
        acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            // The is_open test catches an accept that had already succeeded when Stop closed the
            // acceptor.
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            if (ec) return RetryAccept();
            Admit(std::move(socket));
            Accept();
        });
    }

    void RetryAccept() {
        // The handler holds the timer, which would otherwise be cancelled when this function
        // returns.
        auto timer = std::make_shared<asio::steady_timer>(acceptor.get_executor(), kAcceptRetry);
        timer->async_wait([this, timer](beast::error_code ec) {
            if (!ec && acceptor.is_open()) Accept();
        });
    }

    void Admit(tcp::socket socket) {
        beast::error_code ec;
        const tcp::endpoint peer = socket.remote_endpoint(ec);
        // The peer may be gone already; returning drops the socket, which closes it.
        if (ec) return;
        auto ticket = shared.registry.Admit(peer.address().to_string());
        if (!ticket) return;  // the socket closes: over a limit, or stopping
        socket.set_option(tcp::no_delay(true), ec);
        if (tlsContext) {
            Start(std::make_shared<HttpSession<beast::ssl_stream<SendAtOnceSocket>>>(
                shared, std::move(ticket), std::move(socket), *tlsContext));
        } else {
            Start(std::make_shared<HttpSession<SendAtOnceSocket>>(shared, std::move(ticket), std::move(socket)));
        }
    }

    template <class Session>
    void Start(const std::shared_ptr<Session>& session) {
        // Tracked before its first operation. After Start, the session's pending handlers keep it
        // alive.
        shared.registry.Track(session);
        session->Start();
    }

    // Joins both kinds of threads, so it must not be called from a handler, nor by two threads at
    // once.
    void Stop() {
        if (stopped) return;
        stopped = true;
        // Set before CloseAll, so that a session between two requests closes instead of reading
        // another.
        shared.stopping = true;
        asio::post(acceptor.get_executor(), [this] {
            beast::error_code ignored;
            acceptor.close(ignored);
        });
        shared.registry.CloseAll();
        // The I/O threads must still run here and during the wait below: they send what the
        // sockets did not take at once.
        shared.workers.join();
        shared.registry.WaitEmpty(kStopGrace);
        busy.reset();
        // Makes run return even with operations pending, such as a session still lingering.
        io.stop();
        for (auto& thread : threads) thread.join();
        threads.clear();
    }

    // Destroyed last to first: the io context goes before what its
    // sessions refer to.
    ServerShared shared;
    std::optional<asio::ssl::context> tlsContext;
    asio::io_context io;
    // The I/O threads stay while a handler runs and no operation is pending.
    asio::executor_work_guard<asio::io_context::executor_type> busy = asio::make_work_guard(io);
    tcp::acceptor acceptor;
    std::vector<std::thread> threads;
    int port = 0;
    bool stopped = false;
};

HttpListener::HttpListener(const ListenerSettings& settings, const ListenerTls* tls, Dispatch dispatch,
                           ErrorBody errorBody)
    : m_impl(std::make_unique<Impl>(settings, tls, std::move(dispatch), std::move(errorBody))) {}

// Defined here, where Impl is complete; destroying it runs Stop.
HttpListener::~HttpListener() = default;

int HttpListener::GetPort() const { return m_impl->port; }
bool HttpListener::IsSecure() const { return m_impl->tlsContext.has_value(); }
void HttpListener::Stop() { m_impl->Stop(); }

}  // namespace QxTlkMsg
