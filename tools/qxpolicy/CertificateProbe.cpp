/*
 * Makes one TLS handshake with a node, showing this system's certificate, and turns the node's
 * alert into a reason text. CertificateRefusal splits the host text, loads certificate and key,
 * connects within a time limit and then reads OpenSSL's error queue. One table of alert reasons
 * decides what counts as a refusal, both for error codes and for message texts. An empty result
 * does not tell acceptance from a probe that could not be made.
 */
#include "CertificateProbe.h"

#include <QxSecCore/KeyStore.h>

#include <QxMub/ConfigNamespace_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/Exception_t.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <fcntl.h>

#include <cstdlib>
#include <memory>

namespace QxPolicyTool {

namespace {

// Counts for each address tried, and later for each single send or receive, not for the whole
// probe: a name with two silent addresses takes up to 10 seconds to fail.
constexpr int kTimeoutMs = 5000;

// The alerts by which a TLS peer refuses the certificate this side showed:
// it did not trust it, found it expired, revoked or unfit, or wanted one.
constexpr int kRefusalReasons[] = {
    SSL_R_SSLV3_ALERT_BAD_CERTIFICATE,     SSL_R_SSLV3_ALERT_UNSUPPORTED_CERTIFICATE,
    SSL_R_SSLV3_ALERT_CERTIFICATE_REVOKED, SSL_R_SSLV3_ALERT_CERTIFICATE_EXPIRED,
    SSL_R_SSLV3_ALERT_CERTIFICATE_UNKNOWN, SSL_R_TLSV1_ALERT_UNKNOWN_CA,
    SSL_R_TLSV1_ALERT_ACCESS_DENIED,       SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED,
};

// name holds no brackets; port is text because getaddrinfo takes it so.
struct Address {
    std::string name;
    std::string port;
};

// "[::1]:6751" gives "::1" and "6751"; "node1" gives "node1" and the configured port, 6750 when
// none is set. An IPv6 address needs its brackets, since without them the text is cut at its first
// colon.
std::optional<Address> Split(const std::string& host) {
    Address a;
    std::string rest;
    if (!host.empty() && host[0] == '[') {
        const auto close = host.find(']');
        if (close == std::string::npos) return std::nullopt;
        a.name = host.substr(1, close - 1);
        rest = host.substr(close + 1);
    } else {
        const auto colon = host.find(':');
        a.name = host.substr(0, colon);
        if (colon != std::string::npos) rest = host.substr(colon);
    }
    if (!rest.empty()) {
        // What follows the name must be a colon and at least one character: "node1:" and "[::1]x"
        // are refused.
        if (rest[0] != ':' || rest.size() == 1) return std::nullopt;
        a.port = rest.substr(1);
    } else {
        const int port = QxMubConfig::ConfigNamespace_t(QxMubStr::String_t("tlk.http.ext.conf"))
                             .Open()
                             .GetInt(QxMubStr::String_t("REMOTE_PORT"), 6750);
        a.port = std::to_string(port);
    }
    if (a.name.empty()) return std::nullopt;
    return a;
}

// A connected socket with send and receive time limits; -1 when none.
int Connect(const Address& address) {
    // The family stays unspecified, so the list may hold IPv4 and IPv6 addresses; they are tried
    // in the order getaddrinfo gives.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.name.c_str(), address.port.c_str(), &hints, &found) != 0) return -1;
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        // Non-blocking at first, since a blocking connect would wait as long as the kernel likes;
        // poll sets the limit instead.
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            // poll reports the socket writable when the attempt ends, whether it worked or not;
            // SO_ERROR tells which.
            int error = 0;
            socklen_t length = sizeof error;
            if (::poll(&p, 1, kTimeoutMs) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
                error != 0) {
                ::close(fd);
                continue;
            }
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // The socket is blocking again for OpenSSL, so these limits are what keeps a silent node
        // from holding the handshake. Only whole seconds are passed on: 5000 ms gives 5, while a
        // constant below 1000 would give 0, which means no limit.
        timeval limit{kTimeoutMs / 1000, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // The caller owns the descriptor and has to close it.
        return fd;
    }
    return -1;
}

}  // namespace

std::optional<std::string> CertificateRefusalReason(unsigned long code) {
    // Reason numbers are unique only within one OpenSSL library, so the library is compared before
    // the table is searched.
    if (ERR_GET_LIB(code) != ERR_LIB_SSL) return std::nullopt;
    for (const int reason : kRefusalReasons) {
        if (ERR_GET_REASON(code) != reason) continue;
        // OpenSSL answers null when it has no text for the code; the refusal is still reported
        // then.
        const char* text = ERR_reason_error_string(code);
        return std::string(text ? text : "certificate refused");
    }
    return std::nullopt;
}

std::optional<std::string> CertificateRefusalNamedIn(const std::string& text) {
    for (const int reason : kRefusalReasons) {
        // Builds an error code from the bare reason to get the same text OpenSSL would print, then
        // looks for it as a case-sensitive part of the message.
        const char* name = ERR_reason_error_string(ERR_PACK(ERR_LIB_SSL, 0, reason));
        if (name && text.find(name) != std::string::npos) return std::string(name);
    }
    return std::nullopt;
}

std::optional<std::string> CertificateRefusal(const std::string& host) {
    const std::optional<Address> address = Split(host);
    if (!address) return std::nullopt;

    std::unique_ptr<SSL_CTX, decltype(&::SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), ::SSL_CTX_free);
    if (!ctx) return std::nullopt;
    // Lower and upper bound are both needed: without the upper one TLS 1.3 could be agreed on, and
    // SSL_connect could succeed before the node has judged the certificate.
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    try {
        const QxMubStr::String_t alias =
            QxMubConfig::ConfigNamespace_t(QxMubStr::String_t("sec.core")).Open().GetValue("CORE_ID");
        const QxSecCore::KeyStore store;
        // The certificate goes in first, so that OpenSSL checks the key against it when the key is
        // loaded.
        if (SSL_CTX_use_certificate_chain_file(ctx.get(), store.GetCertificatePath(alias).c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx.get(), store.GetPrivateKeyPath(alias).c_str(), SSL_FILETYPE_PEM) != 1)
            return std::nullopt;
    } catch (const QxMubMsg::Exception_t&) {
        return std::nullopt;
    }

    const int fd = Connect(*address);
    if (fd < 0) return std::nullopt;
    std::unique_ptr<SSL, decltype(&::SSL_free)> ssl(SSL_new(ctx.get()), ::SSL_free);
    std::optional<std::string> refusal;
    // The queue belongs to the thread and may hold errors of earlier calls, which would be read
    // below as this handshake's.
    ERR_clear_error();
    if (ssl && SSL_set_fd(ssl.get(), fd) == 1) {
        if (SSL_connect(ssl.get()) == 1) {
            SSL_shutdown(ssl.get());
        } else {
            // Reads the queue until it is empty, because the alert need not be the first entry; of
            // several refusals the last one stays.
            for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error())
                if (auto reason = CertificateRefusalReason(code)) refusal = reason;
        }
    }
    // SSL_set_fd leaves the descriptor with its caller, so freeing the SSL object does not close
    // it.
    ssl.reset();
    ::close(fd);
    ERR_clear_error();
    return refusal;
}

}  // namespace QxPolicyTool
