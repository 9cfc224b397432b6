/*
 * Gives out handles to one shared RpcServerImpl. Copies of a handle share one Lifetime, whose end
 * closes the server. A default-constructed handle has no server: Register throws and
 * GetMessageHandler returns an empty handler.
 */
#include <QxTlk/RpcServer.h>

#include "RpcServerImpl.h"
#include "TlkMessages.h"

#include <QxMub/IllegalStateError_t.h>

namespace QxTlkRpc {

// The last handle closes the server, so that its handlers are never called
// after it; the messenger may keep the object itself a while longer.
struct RpcServer::Lifetime {
    explicit Lifetime(std::shared_ptr<RpcServerImpl> server) : impl(std::move(server)) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    // Close waits for calls in progress, so dropping the last handle can block.
    ~Lifetime() { impl->Close(); }

    std::shared_ptr<RpcServerImpl> impl;
};

// When on, RpcServerImpl runs the calls one at a time under a mutex.
RpcServer::Options& RpcServer::Options::SetThreadSafe(bool on) {
    m_threadSafe = on;
    return *this;
}

RpcServer::Options& RpcServer::Options::SetRequireAuthentication(bool on) {
    m_requireAuthentication = on;
    return *this;
}

RpcServer::Options& RpcServer::Options::SetBasePath(const QxMubStr::String_t& path) {
    m_basePath = path;
    return *this;
}

RpcServer::RpcServer() = default;

RpcServer::RpcServer(const QxMubConfig::Configuration_t& configuration, const Options& options)
    : m_lifetime(std::make_shared<Lifetime>(std::make_shared<RpcServerImpl>(configuration, options))) {}

RpcServer::~RpcServer() = default;
RpcServer::RpcServer(const RpcServer&) = default;
RpcServer& RpcServer::operator=(const RpcServer&) = default;

// The server keeps only a pointer, so the handler must outlive the calls that use it.
void RpcServer::Register(const QxMubStr::String_t& method, RpcServerHandler& handler) {
    if (!m_lifetime) throw QxMubMsg::IllegalStateError_t(QxTlkCore::TlkError(QxTlkCore::TlkMsg::ServerClosed));
    m_lifetime->impl->Register(method, handler);
}

void RpcServer::Register(const QxMubStr::String_t& name, Function function) {
    if (!m_lifetime) throw QxMubMsg::IllegalStateError_t(QxTlkCore::TlkError(QxTlkCore::TlkMsg::ServerClosed));
    m_lifetime->impl->Register(name, function);
}

// Shares the implementation but not the Lifetime, so a mounted server still closes with its last
// handle and then answers 503.
QxTlkMsg::MessageHandler RpcServer::GetMessageHandler() const {
    return m_lifetime ? QxTlkMsg::MessageHandler(m_lifetime->impl) : QxTlkMsg::MessageHandler();
}

}  // namespace QxTlkRpc
