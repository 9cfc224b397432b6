#pragma once
// The calling side of the transport: keep-alive connections kept per peer
// (scheme, host, port and expected peer identity) and reused by the calls
// that follow. Threads share the pool; each connection serves one call at
// a time.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <openssl/types.h>

#include "HttpBody.h"

namespace httplib { class ClientImpl; }

namespace QxTlkMsg {

struct HttpEndpoint {
    bool secure = false;
    std::string host;
    int port = 0;
    // Over TLS: the subject CN the server certificate must carry; empty to
    // accept any certificate issued by a trusted issuer.
    std::string expectedPeer;

    std::string Address() const;  // "https://host:port", for messages
    std::string Key() const;
};

struct HttpCallLimits {
    int connectTimeoutMs = 10000;
    int readTimeoutMs = 300000;
    std::size_t maxAnswer = 0;
};

struct HttpAnswer {
    int status = 0;
    std::string body;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

class HttpConnectionPool {
public:
    // Prepares the context of a new TLS connection: own certificate and
    // key, the trusted issuers, the check of the expected peer.
    using TlsSetup = std::function<bool(SSL_CTX&, const std::string& expectedPeer)>;

    explicit HttpConnectionPool(TlsSetup tlsSetup);
    ~HttpConnectionPool();
    HttpConnectionPool(const HttpConnectionPool&) = delete;
    HttpConnectionPool& operator=(const HttpConnectionPool&) = delete;

    // One POST. A connection, TLS or transfer failure and an answer over
    // the limit raise QxMubNet::ConnectException_t; any HTTP status is
    // answered. The body's Base64 values are encoded as it is sent.
    HttpAnswer Post(const HttpEndpoint& endpoint, const std::string& path, const HttpHeaders& headers,
                    HttpBody body, const HttpCallLimits& limits);

    // Closes every idle connection.
    void Clear();

private:
    using Clock = std::chrono::steady_clock;
    struct Idle {
        std::unique_ptr<httplib::ClientImpl> client;
        Clock::time_point since;
    };

    std::unique_ptr<httplib::ClientImpl> Take(const HttpEndpoint& endpoint, const std::string& key);
    std::unique_ptr<httplib::ClientImpl> Connect(const HttpEndpoint& endpoint);
    void GiveBack(const std::string& key, std::unique_ptr<httplib::ClientImpl> client);

    TlsSetup m_tlsSetup;
    std::mutex m_mutex;
    std::map<std::string, std::vector<Idle>> m_idle;
};

}  // namespace QxTlkMsg
