#pragma once
// The answer of one call: "<method>Response" with the arguments set with
// SetArgs. Made by RpcServerCall::CreateResponse.

#include <QxTlk/SOAPEnvelope.h>

#include <QxMub/String_t.h>

namespace QxTlkRpc {

class RpcServerCall;

class RpcServerResponse : public QxTlkSoap::SOAPEnvelope {
public:
    explicit RpcServerResponse(RpcServerCall& call);

    // Writes the answer at once (the arguments may go afterwards). The
    // encoding must be "UTF-8" (QxMubMsg::IllegalArgumentError_t); a second
    // answer to the same call raises QxMubMsg::IllegalStateError_t.
    void SendResponse(const QxMubStr::String_t& encoding);

private:
    RpcServerCall& m_call;
};

}  // namespace QxTlkRpc
