/*
 * Reads the transport settings once and gives them to the calls it creates. The calls share the
 * messenger's implementation, and with it one connection pool.
 */
#include <QxTlk/RpcClient.h>

#include "TlkMessages.h"
#include "TransportSettings.h"

#include <QxMub/IllegalArgumentError_t.h>

namespace QxTlkRpc {

RpcClient::RpcClient(const QxMubConfig::Configuration_t& configuration, const QxTlkMsg::Messenger& messenger)
    : m_messenger(messenger) {
    // An empty messenger is refused here, so that CreateCall has an implementation to pass on.
    if (messenger.IsNull()) {
        throw QxMubMsg::IllegalArgumentError_t(QxTlkCore::TlkError(QxTlkCore::TlkMsg::NullArgument) << 1);
    }
    const auto settings = QxTlkMsg::TransportSettings::From(configuration);
    m_limits.remotePort = settings.remotePort;
    m_limits.connectTimeoutMs = settings.connectTimeoutMs;
    m_limits.readTimeoutMs = settings.readTimeoutMs;
    m_limits.maxAnswer = settings.maxBody;
}

RpcCall RpcClient::CreateCall(const QxMubNet::URI_t& uri, const RpcCall::Options& options) const {
    return RpcCall(m_messenger.Impl(), uri, options, m_limits);
}

}  // namespace QxTlkRpc
