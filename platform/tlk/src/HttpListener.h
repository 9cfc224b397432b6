#pragma once
// The listening side of the transport: one cpp-httplib server (plain or
// TLS) on its own accept thread with a pool of worker threads. It knows
// HTTP only; the messenger gives it the dispatch and the error bodies.

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <openssl/types.h>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace QxTlkMsg {

struct HttpInbound {
    std::string path;  // without the query
    std::string body;
    std::string originatorHeader;  // what the client names itself, plain HTTP only
    std::string targetIdHeader;
    bool secure = false;
    // The subject CN of the client certificate the handshake verified; empty
    // over plain HTTP.
    std::string peerIdentity;
    bool peerVerified = false;
};

struct HttpOutbound {
    int status = 200;
    std::string body;
    std::string contentType = "text/xml; charset=utf-8";
};

struct ListenerSettings {
    std::string address;
    int port = 0;  // 0: any free port
    std::size_t maxBody = 0;
    int readTimeoutMs = 30000;
    // Close waits this long for a worker on an idle kept connection.
    int keepAliveTimeoutSec = 1;
    std::size_t threads = 16;
    std::string serverName;
};

struct ListenerTls {
    // Prepares the server context: own certificate, key, client verification.
    std::function<bool(SSL_CTX&)> setup;
    // The verified peer identity of a connection, empty when there is none.
    std::function<std::string(const SSL*)> peerIdentity;
};

class HttpListener {
public:
    using Dispatch = std::function<void(HttpInbound&&, HttpOutbound&)>;
    // The body of an answer that HTTP itself refused (413, 404, 405, ...).
    using ErrorBody = std::function<void(int status, HttpOutbound&)>;

    // Binds at once; raises QxMubNet::ConnectException_t when it cannot.
    // tls null: plain HTTP.
    HttpListener(const ListenerSettings& settings, const ListenerTls* tls, Dispatch dispatch,
                 ErrorBody errorBody);
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    int GetPort() const { return m_port; }
    bool IsSecure() const { return m_secure; }
    // Stops accepting and returns once every request in progress has been
    // answered and every worker has ended. Harmless when repeated.
    void Stop();

private:
    void Configure(const ListenerSettings& settings);
    void Serve(const httplib::Request& req, httplib::Response& res) const;

    std::unique_ptr<httplib::Server> m_server;
    Dispatch m_dispatch;
    ErrorBody m_errorBody;
    std::function<std::string(const SSL*)> m_peerIdentity;
    bool m_secure = false;
    int m_port = 0;
    std::thread m_thread;
    std::future<void> m_finished;
};

}  // namespace QxTlkMsg
