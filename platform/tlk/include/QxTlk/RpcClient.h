#pragma once
// Makes the calls that go out through one messenger. The configuration
// ("tlk.http.ext.conf") gives REMOTE_PORT for addresses without a port,
// the connect and read time limits and the answer size limit (see
// Messenger.h).

#include <QxTlk/Messenger.h>
#include <QxTlk/RpcCall.h>

#include <QxMub/Configuration_t.h>
#include <QxMub/URI_t.h>

namespace QxTlkRpc {

class RpcClient {
public:
    // An empty messenger handle raises QxMubMsg::IllegalArgumentError_t.
    RpcClient(const QxMubConfig::Configuration_t& configuration, const QxTlkMsg::Messenger& messenger);

    RpcCall CreateCall(const QxMubNet::URI_t& uri, const RpcCall::Options& options) const;

private:
    QxTlkMsg::Messenger m_messenger;
    RpcCall::Limits m_limits;
};

}  // namespace QxTlkRpc
