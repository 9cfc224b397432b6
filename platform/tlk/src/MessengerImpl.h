#pragma once
// The messenger behind the handles: the listener with its mount table and
// the caller's identity rules on the serving side; the connection pool and
// the TLS identity on the calling side.

#include "HttpConnectionPool.h"
#include "HttpListener.h"
#include "TlsIdentity.h"
#include "TransportSettings.h"

#include <QxTlk/Messenger.h>

#include <QxMub/URI_t.h>

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace QxTlkMsg {

class MessengerImpl {
public:
    MessengerImpl(const QxMubConfig::Configuration_t& configuration, const Messenger::Options& options);
    ~MessengerImpl();
    MessengerImpl(const MessengerImpl&) = delete;
    MessengerImpl& operator=(const MessengerImpl&) = delete;

    void Register(const MessageHandler& handler);
    void Close();
    void PrepareToSend() noexcept;

    int GetListenPort() const { return m_listener ? m_listener->GetPort() : 0; }
    bool IsSecure() const { return m_listener && m_listener->IsSecure(); }
    const QxMubStr::String_t& GetBasePath() const { return m_basePath; }

    // One POST of body to uri; a URI without port goes to defaultPort.
    HttpAnswer Post(const QxMubNet::URI_t& uri, int defaultPort, const QxMubStr::String_t& targetId,
                    HttpBody body, const HttpCallLimits& limits);

    // "/a" + "b/c" -> "/a/b/c": empty segments dropped, one leading "/".
    static std::string JoinPath(const std::string& first, const std::string& second);
    // The identities no remote caller may present: "conf.cluster" (in any
    // case, blanks around ignored) and those beginning with "@".
    static bool IsReservedIdentity(const std::string& identity);

private:
    void Listen();
    void Dispatch(HttpInbound&& in, HttpOutbound& out);
    void ErrorBody(int status, HttpOutbound& out) const;
    void RefuseReservedIdentity(const QxMubStr::String_t& identity, const std::string& path, HttpOutbound& out) const;
    std::shared_ptr<TlsIdentity> Identity();

    Messenger::Options m_options;
    TransportSettings m_settings;
    QxMubStr::String_t m_basePath;
    QxMubStr::String_t m_alias;  // key entry for TLS, the id named over plain HTTP

    std::mutex m_identityMutex;
    std::shared_ptr<TlsIdentity> m_identity;
    HttpConnectionPool m_pool;

    mutable std::shared_mutex m_mountsMutex;
    std::map<std::string, MessageHandler> m_mounts;

    std::mutex m_closeMutex;
    bool m_closed = false;
    std::unique_ptr<HttpListener> m_listener;
};

}  // namespace QxTlkMsg
