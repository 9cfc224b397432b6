#pragma once
// A SOAP message that cannot be read, a value that is not of its kind, or
// a fault that the peer answered. It belongs to the connect family: for a
// caller, a remote call that failed.

#include <QxMub/ConnectException_t.h>

namespace QxTlkSoap {

class SOAPException_t : public QxMubNet::ConnectException_t {
public:
    explicit SOAPException_t(const QxMubMsg::Message_t& message) : QxMubNet::ConnectException_t(message) {}
    SOAPException_t(const SOAPException_t&) = default;
    ~SOAPException_t() override;
};

}  // namespace QxTlkSoap
