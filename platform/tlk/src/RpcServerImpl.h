#pragma once
// The server behind the RpcServer handles: its method table, the course
// of one call and the count of calls in progress that Close waits for.

#include "SOAPReader.h"

#include <QxTlk/RpcServer.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace QxTlkRpc {

struct RpcServerCallData;

class RpcServerImpl : public QxTlkMsg::MessageHandler_i {
public:
    RpcServerImpl(const QxMubConfig::Configuration_t& configuration, const RpcServer::Options& options);

    const QxMubStr::String_t& GetBasePath() const override { return m_options.GetBasePath(); }
    void Handle(const QxTlkMsg::InboundMessage& request, QxTlkMsg::OutboundMessage& answer) noexcept override;

    void Register(const QxMubStr::String_t& method, RpcServerHandler& handler);
    void Register(const QxMubStr::String_t& name, RpcServer::Function function);

    // From now on calls are refused; returns once those in progress (other
    // than the caller's own) are answered.
    void Close();

private:
    struct Entry {
        RpcServerHandler* handler = nullptr;
        RpcServer::Function function = nullptr;
    };

    bool Enter();
    void Leave();
    void Serve(const QxTlkMsg::InboundMessage& request, QxTlkMsg::OutboundMessage& answer);
    void CallHandler(RpcServerHandler& handler, RpcServerCallData& data, QxTlkMsg::OutboundMessage& answer);
    void CallFunction(RpcServer::Function function, RpcServerCallData& data, QxTlkMsg::OutboundMessage& answer);

    RpcServer::Options m_options;
    QxTlkSoap::XmlLimits m_limits;

    std::shared_mutex m_entriesMutex;
    std::map<std::string, Entry> m_entries;

    std::mutex m_stateMutex;
    std::condition_variable m_idle;
    int m_inFlight = 0;
    bool m_closed = false;

    std::mutex m_serialMutex;  // one call at a time when thread-safe
};

}  // namespace QxTlkRpc
