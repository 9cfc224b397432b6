#pragma once
// Serves the methods registered with it at its base path, once it is
// registered with a messenger (QxTlkMsg::Messenger::Register with
// GetMessageHandler()). A request that cannot be read, an unknown method,
// an exception that leaves a handler, or a handler that gives no answer is
// answered with a SOAP fault (HTTP 500).
//
// A shared handle: copies share one server. When the last handle goes the
// server stops taking calls and waits for those in progress, so handlers
// may be destroyed after it.

#include <QxTlk/MessageHandler.h>
#include <QxTlk/RpcServerHandler.h>

#include <QxMub/Configuration_t.h>
#include <QxMub/String_t.h>

#include <memory>

namespace QxTlkRpc {

class RpcServerImpl;

class RpcServer {
public:
    // A plain function: the method name, whether the caller is
    // authenticated, and the texts of the request's argument elements in
    // order; its integer answer travels as "<name>Response/return".
    using Function = int (*)(const QxMubStr::String_t& method, bool authenticated, int count,
                             const QxMubStr::String_t* params);

    class Options {
    public:
        Options() = default;
        // true: one call at a time; false: calls run at once on the
        // messenger's threads.
        Options& SetThreadSafe(bool on);
        // true: calls that are not authenticated are refused with a fault.
        Options& SetRequireAuthentication(bool on);
        Options& SetBasePath(const QxMubStr::String_t& path);

        bool IsThreadSafe() const { return m_threadSafe; }
        bool IsRequireAuthentication() const { return m_requireAuthentication; }
        const QxMubStr::String_t& GetBasePath() const { return m_basePath; }

    private:
        bool m_threadSafe = false;
        bool m_requireAuthentication = false;
        QxMubStr::String_t m_basePath{"/"};
    };

    RpcServer();  // the empty handle
    RpcServer(const QxMubConfig::Configuration_t& configuration, const Options& options);
    ~RpcServer();
    RpcServer(const RpcServer&);
    RpcServer& operator=(const RpcServer&);

    bool IsNull() const { return !m_lifetime; }

    // The handler is not owned; it must outlive the server's last handle.
    // A name registered again is served by the new handler or function.
    // On the empty handle: QxMubMsg::IllegalStateError_t.
    void Register(const QxMubStr::String_t& method, RpcServerHandler& handler);
    void Register(const QxMubStr::String_t& name, Function function);

    // What a messenger serves; the empty handle answers null.
    QxTlkMsg::MessageHandler GetMessageHandler() const;

private:
    struct Lifetime;
    std::shared_ptr<Lifetime> m_lifetime;
};

}  // namespace QxTlkRpc
