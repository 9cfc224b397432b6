#pragma once
// The listening side of the transport: HTTP/1.1 (plain or TLS) on Beast
// over Asio. A few I/O threads read and write every connection; handlers
// run on a pool of worker threads of their own, so a slow or hostile
// client holds at most its connection's place, never a thread. What one
// client can hold is bounded: a deadline for the TLS handshake, for the
// request head and for the whole request, a body cap whatever the
// framing, connections per peer address and in all, and the memory of
// the bodies in flight. It knows HTTP only; the messenger gives it the
// dispatch and the error bodies.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <openssl/types.h>

#include "ListenerLimits.h"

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

struct ListenerSettings : ListenerLimits {
    std::string address;
    int port = 0;  // 0: any free port
    std::size_t maxBody = 64u << 20;
    std::size_t threads = 16;  // for the handlers
    std::size_t ioThreads = 2;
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

    int GetPort() const;
    bool IsSecure() const;
    // Stops accepting, cuts every connection that is not waiting for a
    // handler and returns once every handler in progress has ended and its
    // answer is written (or could not be within the write deadline).
    // Harmless when repeated.
    void Stop();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace QxTlkMsg
