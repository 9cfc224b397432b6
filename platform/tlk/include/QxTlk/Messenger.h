#pragma once
// The endpoint of a process for remote calls: it sends the calls of RPC
// clients and, unless it is send-only, listens and delivers each request
// to the server registered at the request's path (the messenger's base
// path joined with the server's).
//
// Configuration (namespace "tlk.http.ext.conf"): SERVER_PORT (default
// 6750; 0 takes any free port), SERVER_ADDRESS (default 127.0.0.1),
// REMOTE_PORT (default 6750: the port of addresses that name none),
// CONNECT_TIMEOUT and READ_TIMEOUT (milliseconds, defaults 10000 and
// 300000), MAX_BODY_SIZE (bytes of a request or answer, default 64 MiB),
// SERVER_THREADS (default 32).
//
// Listening: when "CERT_INSTALLED" of "sec.cm.certificates" is true, HTTPS
// on SERVER_ADDRESS with the node's certificate, and every client must
// present a certificate from an issuer the key store trusts: the caller is
// its subject CN, authenticated. Otherwise plain HTTP on 127.0.0.1 only
// (whatever SERVER_ADDRESS says): the caller is the id the client names,
// not authenticated. No caller may be "conf.cluster" or an id beginning
// with "@".
//
// A shared handle: copies share one messenger; the last one closes it.

#include <QxTlk/MessageHandler.h>

#include <QxMub/Configuration_t.h>
#include <QxMub/Export.h>
#include <QxMub/String_t.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace QxTlkMsg {

class MessengerImpl;

class QX_EXPORT Messenger {
public:
    class Options {
    public:
        Options() = default;
        // Only sends calls; registering a server is refused.
        Options& SendOnly(bool on);
        // Registration with the local communication broker; this messenger
        // listens itself, so the flag is kept for the callers' sake.
        Options& RegisterWithCb(bool on);
        Options& SetAuthenticationMethod(int method);
        // Sent as the Server header of answers.
        Options& SetApplicationInfo(const QxMubStr::String_t& name, const QxMubStr::String_t& version);
        Options& SetBasePath(const QxMubStr::String_t& path);
        // The key store and key entry TLS uses, and the id plain HTTP calls
        // name. Defaults: the node's key store and "CORE_ID" of "sec.core".
        Options& SetKeyStore(const std::filesystem::path& directory, const QxMubStr::String_t& alias);
        // Told of each request refused because the caller presented a
        // reserved identity ("conf.cluster", "@..."): the identity as
        // presented and the path called. Runs on a server thread before
        // the refusal is answered; what it throws is dropped.
        using ReservedIdentityObserver =
            std::function<void(const QxMubStr::String_t& identity, const QxMubStr::String_t& path)>;
        Options& OnReservedIdentity(ReservedIdentityObserver observer);

        bool IsSendOnly() const { return m_sendOnly; }
        bool IsRegisterWithCb() const { return m_registerWithCb; }
        int GetAuthenticationMethod() const { return m_authenticationMethod; }
        const QxMubStr::String_t& GetApplicationName() const { return m_appName; }
        const QxMubStr::String_t& GetApplicationVersion() const { return m_appVersion; }
        const QxMubStr::String_t& GetBasePath() const { return m_basePath; }
        const std::filesystem::path& GetKeyStoreDirectory() const { return m_keyStoreDirectory; }
        const QxMubStr::String_t& GetKeyAlias() const { return m_keyAlias; }
        const ReservedIdentityObserver& GetReservedIdentityObserver() const { return m_reservedIdentity; }

    private:
        bool m_sendOnly = false;
        bool m_registerWithCb = false;
        int m_authenticationMethod = 0;
        QxMubStr::String_t m_appName;
        QxMubStr::String_t m_appVersion;
        QxMubStr::String_t m_basePath{"/"};
        std::filesystem::path m_keyStoreDirectory;
        QxMubStr::String_t m_keyAlias;
        ReservedIdentityObserver m_reservedIdentity;
    };

    Messenger();  // the empty handle
    // Unless send-only, listens at once: QxMubNet::ConnectException_t when
    // the port cannot be bound or, for HTTPS, the node's certificate and
    // key cannot be read.
    Messenger(const QxMubConfig::Configuration_t& configuration, const Options& options);
    ~Messenger();
    Messenger(const Messenger&);
    Messenger& operator=(const Messenger&);

    bool IsNull() const { return !m_impl; }

    // Serves handler at base path + handler's path. The flag and the
    // authentication method are accepted for the callers' sake: every
    // server of this messenger is served the same way. A send-only or
    // closed messenger, or a path already served, raises
    // QxMubMsg::IllegalStateError_t.
    void Register(const MessageHandler& handler, bool flag, int authenticationMethod);

    // Stops listening and returns once every call in progress has been
    // answered; idle connections are closed. Harmless when repeated.
    void Close();

    // Does ahead what the first call over TLS starts with: the identity
    // the messenger presents is loaded and the TLS library set up, so that
    // a caller can do it while it prepares the request. Raises nothing and
    // traces nothing: a failure is met, and reported, by the call itself.
    void PrepareToSend() const;

    // The port and scheme the messenger listens on (0 and false when it
    // does not listen).
    int GetListenPort() const;
    bool IsSecure() const;
    const QxMubStr::String_t& GetBasePath() const;

    // For the RPC client of this library.
    const std::shared_ptr<MessengerImpl>& Impl() const { return m_impl; }

private:
    std::shared_ptr<MessengerImpl> m_impl;
};

}  // namespace QxTlkMsg
