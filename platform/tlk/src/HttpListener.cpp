#include "HttpListener.h"

#include "TlkMessages.h"

#include <QxMub/ConnectException_t.h>

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace QxTlkMsg {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;

namespace {

// A keep-alive connection is served by one worker until it goes idle, so a
// handful of long-lived clients must not use up the pool.
constexpr std::size_t kKeepAliveMaxCount = 100000;

std::string Reason(int error) {
    return error != 0 ? std::string(std::strerror(error)) : std::string("address not available");
}

}  // namespace

HttpListener::HttpListener(const ListenerSettings& settings, const ListenerTls* tls, Dispatch dispatch,
                           ErrorBody errorBody)
    : m_dispatch(std::move(dispatch)), m_errorBody(std::move(errorBody)) {
    if (tls != nullptr) {
        auto server = std::make_unique<httplib::SSLServer>(tls->setup);
        if (!server->is_valid()) {
            throw QxMubNet::ConnectException_t(TlkError(TlkMsg::ListenFailed)
                                               << settings.address << settings.port
                                               << "the TLS context could not be set up");
        }
        m_server = std::move(server);
        m_peerIdentity = tls->peerIdentity;
        m_secure = true;
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    Configure(settings);

    errno = 0;
    if (settings.port == 0) {
        m_port = m_server->bind_to_any_port(settings.address);
    } else {
        m_port = m_server->bind_to_port(settings.address, settings.port) ? settings.port : -1;
    }
    if (m_port <= 0) {
        const int error = errno;
        throw QxMubNet::ConnectException_t(TlkError(TlkMsg::ListenFailed)
                                           << settings.address << settings.port << Reason(error));
    }
    std::promise<void> finished;
    m_finished = finished.get_future();
    m_thread = std::thread([this, done = std::move(finished)]() mutable {
        m_server->listen_after_bind();
        done.set_value();
    });
}

HttpListener::~HttpListener() { Stop(); }

void HttpListener::Configure(const ListenerSettings& settings) {
    const std::size_t threads = settings.threads == 0 ? 1 : settings.threads;
    // cpp-httplib takes ownership of the queue it gets from this factory.
    m_server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    m_server->set_tcp_nodelay(true);
    m_server->set_keep_alive_max_count(kKeepAliveMaxCount);
    m_server->set_keep_alive_timeout(settings.keepAliveTimeoutSec);
    m_server->set_read_timeout(settings.readTimeoutMs / 1000, (settings.readTimeoutMs % 1000) * 1000);
    m_server->set_write_timeout(settings.readTimeoutMs / 1000, (settings.readTimeoutMs % 1000) * 1000);
    m_server->set_payload_max_length(settings.maxBody);
    if (!settings.serverName.empty()) {
        m_server->set_default_headers({{"Server", settings.serverName}});
    }
    m_server->Post(".*", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
    const httplib::Server::HandlerWithResponse onError = [this](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        HttpOutbound out;
        out.status = res.status;
        m_errorBody(res.status, out);
        res.status = out.status;
        res.set_content(out.body, out.contentType.c_str());
        return httplib::Server::HandlerResponse::Handled;
    };
    m_server->set_error_handler(onError);
}

void HttpListener::Serve(const httplib::Request& req, httplib::Response& res) const {
    HttpInbound in;
    in.path = req.path;
    in.body = req.body;
    in.targetIdHeader = req.get_header_value("X-Qx-Target-Id");
    in.secure = m_secure;
    if (m_secure) {
        if (req.ssl != nullptr && m_peerIdentity) {
            in.peerIdentity = m_peerIdentity(req.ssl);
            in.peerVerified = !in.peerIdentity.empty();
        }
    } else {
        in.originatorHeader = req.get_header_value("X-Qx-Originator");
    }
    HttpOutbound out;
    try {
        m_dispatch(std::move(in), out);
    } catch (...) {
        out = HttpOutbound();
        out.status = 500;
        m_errorBody(500, out);
    }
    res.status = out.status;
    // What set_content does, without copying the answer.
    res.body = std::move(out.body);
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", out.contentType);
}

void HttpListener::Stop() {
    if (!m_thread.joinable()) return;
    using namespace std::chrono_literals;
    // stop() only takes once the accept loop runs; wait for it to start,
    // or for the loop to have given up on its own.
    while (!m_server->is_running() && m_finished.wait_for(1ms) != std::future_status::ready) {
    }
    if (m_server->is_running()) m_server->stop();
    m_finished.wait();
    m_thread.join();
}

}  // namespace QxTlkMsg
