#include "HttpConnectionPool.h"

#include "SigpipeBlock.h"
#include "TlkMessages.h"
#include "TlsIdentity.h"

#include <QxMub/ConnectException_t.h>

#include <httplib.h>

#include <openssl/err.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace QxTlkMsg {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;

namespace {

// A connection idle for longer may already be closed by the server (which
// keeps idle connections for a second); it is not reused.
constexpr auto kMaxIdle = std::chrono::milliseconds(500);
constexpr std::size_t kMaxIdlePerPeer = 32;

void SetTimeout(int ms, const std::function<void(time_t, time_t)>& set) {
    const int value = ms > 0 ? ms : 1;
    set(value / 1000, (value % 1000) * 1000);
}

std::string TlsReason() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string reason = "the TLS handshake failed";
    if (code != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof(text));
        reason += std::string(" (") + text + ")";
    }
    const std::string cause = TlsIdentity::TakeVerifyFailure();
    if (!cause.empty()) reason += ": " + cause;
    return reason;
}

std::string ReasonOf(httplib::Error error) {
    switch (error) {
    case httplib::Error::Connection: return "the connection was refused or failed";
    case httplib::Error::ConnectionTimeout: return "the connection timed out";
    case httplib::Error::Read: return "reading the answer failed or timed out";
    case httplib::Error::Write: return "sending the request failed";
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLServerVerification:
    case httplib::Error::SSLLoadingCerts: return TlsReason();
    default: return httplib::to_string(error);
    }
}

// The library writes a request's head and its body with a send each. On a
// kept connection both are held back until the body is written, so that
// the request leaves as one segment: the server then wakes once for it,
// not once for the head and again for the body. Without a body nothing
// would release the head before the answer is awaited: no cork then.
class Cork {
public:
    Cork(httplib::ClientImpl& client, bool withBody)
        : m_socket(withBody && client.is_socket_open() ? client.socket() : INVALID_SOCKET) {
        if (m_socket != INVALID_SOCKET && !Set(1)) m_socket = INVALID_SOCKET;
    }
    ~Cork() { Release(); }
    Cork(const Cork&) = delete;
    Cork& operator=(const Cork&) = delete;

    void Release() {
        if (m_socket == INVALID_SOCKET) return;
        Set(0);
        m_socket = INVALID_SOCKET;
    }

private:
    bool Set(int on) const { return ::setsockopt(m_socket, IPPROTO_TCP, TCP_CORK, &on, sizeof(on)) == 0; }

    socket_t m_socket;
};

}  // namespace

std::string HttpEndpoint::Address() const {
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(secure ? "https://" : "http://") + (v6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

std::string HttpEndpoint::Key() const { return Address() + "#" + expectedPeer; }

HttpConnectionPool::HttpConnectionPool(TlsSetup tlsSetup) : m_tlsSetup(std::move(tlsSetup)) {}

HttpConnectionPool::~HttpConnectionPool() {
    // Closing a kept TLS connection writes its close notice.
    SigpipeBlock block;
    m_idle.clear();
}

void HttpConnectionPool::Clear() {
    std::map<std::string, std::vector<Idle>> idle;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        idle.swap(m_idle);
    }
}

std::unique_ptr<httplib::ClientImpl> HttpConnectionPool::Take(const HttpEndpoint& endpoint, const std::string& key) {
    std::vector<Idle> stale;
    std::unique_ptr<httplib::ClientImpl> found;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_idle.find(key);
        if (it != m_idle.end()) {
            const auto now = Clock::now();
            auto& list = it->second;
            while (!list.empty() && !found) {
                Idle entry = std::move(list.back());
                list.pop_back();
                if (now - entry.since <= kMaxIdle) {
                    found = std::move(entry.client);
                } else {
                    stale.push_back(std::move(entry));
                }
            }
        }
    }
    return found ? std::move(found) : Connect(endpoint);
}

std::unique_ptr<httplib::ClientImpl> HttpConnectionPool::Connect(const HttpEndpoint& endpoint) {
    if (!endpoint.secure) return std::make_unique<httplib::ClientImpl>(endpoint.host, endpoint.port);
    auto client = std::make_unique<httplib::SSLClient>(endpoint.host, endpoint.port);
    // cpp-httplib would check the host name and add the system's issuers;
    // peers are checked against the key store's issuers instead.
    client->enable_server_certificate_verification(false);
    if (!client->is_valid() || !m_tlsSetup || !m_tlsSetup(*client->ssl_context(), endpoint.expectedPeer)) {
        throw QxMubNet::ConnectException_t(TlkError(TlkMsg::ConnectFailed)
                                           << endpoint.Address() << "the TLS context could not be set up");
    }
    return client;
}

void HttpConnectionPool::GiveBack(const std::string& key, std::unique_ptr<httplib::ClientImpl> client) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& list = m_idle[key];
    if (list.size() < kMaxIdlePerPeer) list.push_back(Idle{std::move(client), Clock::now()});
}

HttpAnswer HttpConnectionPool::Post(const HttpEndpoint& endpoint, const std::string& path,
                                    const HttpHeaders& headers, HttpBody body,
                                    const HttpCallLimits& limits) {
    // First, so that it also covers closing the connection when it is not kept.
    SigpipeBlock block;
    const std::string key = endpoint.Key();
    auto client = Take(endpoint, key);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    SetTimeout(limits.connectTimeoutMs, [&](time_t s, time_t us) { client->set_connection_timeout(s, us); });
    SetTimeout(limits.readTimeoutMs, [&](time_t s, time_t us) { client->set_read_timeout(s, us); });
    SetTimeout(limits.readTimeoutMs, [&](time_t s, time_t us) { client->set_write_timeout(s, us); });

    HttpAnswer answer;
    bool tooLarge = false;
    httplib::Request req;
    req.method = "POST";
    req.path = path;
    for (const auto& [name, value] : headers) req.set_header(name, value);
    // The library copies the request it sends (to follow a redirect); a body
    // it reads through a provider stays here, uncopied, and goes out with
    // the same Content-Length, piece by piece as it is made. The provider
    // answers true even when a write fails, so that the failure is reported
    // as a failed write.
    const std::size_t size = body.Size();
    req.content_length_ = size;
    Cork cork(*client, size != 0);
    req.content_provider_ = [&body, &cork, size](size_t offset, size_t length, httplib::DataSink& sink) {
        std::string_view next = body.From(offset);
        if (next.size() > length) next = next.substr(0, length);
        sink.write(next.data(), next.size());
        if (offset + next.size() >= size) cork.Release();
        return true;
    };
    req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
        if (limits.maxAnswer != 0 && answer.body.size() + length > limits.maxAnswer) {
            tooLarge = true;
            return false;
        }
        answer.body.append(data, length);
        return true;
    };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    TlsIdentity::TakeVerifyFailure();  // a cause left from an earlier call is not this call's
    const bool sent = client->send(req, res, error);
    if (tooLarge) {
        throw QxMubNet::ConnectException_t(TlkError(TlkMsg::AnswerTooLarge)
                                           << endpoint.Address() << static_cast<unsigned long long>(limits.maxAnswer));
    }
    if (!sent) {
        throw QxMubNet::ConnectException_t(TlkError(TlkMsg::ConnectFailed) << endpoint.Address() << ReasonOf(error));
    }
    answer.status = res.status;
    if (res.get_header_value("Connection") != "close" && client->is_socket_open()) {
        GiveBack(key, std::move(client));
    }
    return answer;
}

}  // namespace QxTlkMsg
