#pragma once
// One remote call: set the method and the arguments (SOAPEnvelope), then
// Invoke. Made by RpcClient::CreateCall.

#include <QxTlk/RpcResponse.h>
#include <QxTlk/SOAPEnvelope.h>

#include <QxMub/String_t.h>
#include <QxMub/URI_t.h>

#include <cstddef>
#include <memory>

namespace QxTlkMsg { class MessengerImpl; }

namespace QxTlkRpc {

class RpcCall : public QxTlkSoap::SOAPEnvelope {
public:
    class Options {
    public:
        Options() = default;
        // The id of the node meant. Over HTTPS the server's certificate
        // must name it (subject CN); "" accepts any server certified by a
        // trusted issuer.
        Options& SetTargetID(const QxMubStr::String_t& id);
        const QxMubStr::String_t& GetTargetID() const { return m_targetId; }

    private:
        QxMubStr::String_t m_targetId{""};
    };

    struct Limits {
        int remotePort = 0;
        int connectTimeoutMs = 0;
        int readTimeoutMs = 0;
        std::size_t maxAnswer = 0;
    };

    // For RpcClient.
    RpcCall(std::shared_ptr<QxTlkMsg::MessengerImpl> messenger, const QxMubNet::URI_t& uri, const Options& options,
            const Limits& limits);

    const QxMubNet::URI_t& GetURI() const { return m_uri; }
    const Options& GetOptions() const { return m_options; }

    // Sends the method with its arguments and waits for the answer; each
    // answer element goes to the first receiver that takes it (those that
    // took nothing yet first). The encoding must be "UTF-8"
    // (QxMubMsg::IllegalArgumentError_t). An unreachable node, a transfer
    // failure, an answer over the size limit, an unreadable answer or a
    // SOAP fault raises QxMubNet::ConnectException_t (a fault and an
    // unreadable answer as QxTlkSoap::SOAPException_t); exceptions of the
    // receivers pass unchanged.
    RpcResponse Invoke(int count, QxTlkSoap::SOAPElement* const receivers[], const QxMubStr::String_t& encoding);

private:
    std::shared_ptr<QxTlkMsg::MessengerImpl> m_messenger;
    QxMubNet::URI_t m_uri;
    Options m_options;
    Limits m_limits;
};

}  // namespace QxTlkRpc
