#pragma once
// What RpcCall::Invoke answers: the name of the answer's body element
// ("<method>Response") and the receivers that the answer filled.

#include <QxTlk/SOAPEnvelope.h>

namespace QxTlkRpc {

class RpcResponse : public QxTlkSoap::SOAPEnvelope {
public:
    RpcResponse() = default;

    int GetStatus() const { return m_status; }
    void SetStatus(int status) { m_status = status; }

private:
    int m_status = 0;
};

}  // namespace QxTlkRpc
