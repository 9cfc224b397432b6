/*
 * Makes one SOAP call: it checks the arguments, serializes the request, posts it through the
 * messenger and reads the answer into the caller's receivers. The encoding, the method and the
 * receivers are checked before anything is sent. Afterwards a fault in the answer becomes a
 * SOAPException_t, as does an unreadable answer with status 200, while other answers without
 * status 200 become a ConnectException_t.
 */
#include <QxTlk/RpcCall.h>

#include "EnvelopeBody.h"
#include "MessengerImpl.h"
#include "SOAPReader.h"
#include "TlkMessages.h"

#include <QxTlk/SOAPException.h>

#include <QxMub/Codeset_t.h>
#include <QxMub/ConnectException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>

namespace QxTlkRpc {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;

namespace {

// Keeps the reader's own messages as details under one that names the address.
[[noreturn]] void Unreadable(const QxMubStr::String_t& address, const QxTlkSoap::SOAPException_t& cause) {
    auto message = TlkError(TlkMsg::AnswerUnreadable);
    message << address;
    message.AddDetails(cause.GetMessageList());
    throw QxTlkSoap::SOAPException_t(message);
}

}  // namespace

RpcCall::Options& RpcCall::Options::SetTargetID(const QxMubStr::String_t& id) {
    // A null id becomes an empty one, for which Post sends no target header.
    m_targetId = id.IsNull() ? QxMubStr::String_t("") : id;
    return *this;
}

RpcCall::RpcCall(std::shared_ptr<QxTlkMsg::MessengerImpl> messenger, const QxMubNet::URI_t& uri,
                 const Options& options, const Limits& limits)
    : m_messenger(std::move(messenger)), m_uri(uri), m_options(options), m_limits(limits) {}

RpcResponse RpcCall::Invoke(int count, QxTlkSoap::SOAPElement* const receivers[], const QxMubStr::String_t& encoding) {
    if (!QxMubCodeset::Codeset_t(encoding).IsUTF8()) {
        throw QxMubMsg::IllegalArgumentError_t(TlkError(TlkMsg::BadEncoding) << encoding);
    }
    if (GetMethod().IsNull()) throw QxMubMsg::IllegalStateError_t(TlkError(TlkMsg::NoRequest));
    RpcResponse response;
    response.SetArgs(count, receivers);  // refuses null receivers before anything is sent

    const QxTlkMsg::HttpCallLimits limits{m_limits.connectTimeoutMs, m_limits.readTimeoutMs, m_limits.maxAnswer};
    const QxTlkMsg::HttpAnswer answer = m_messenger->Post(m_uri, m_limits.remotePort, m_options.GetTargetID(),
                                                          QxTlkSoap::SerializeForSending(*this, GetMethod(), encoding),
                                                          limits);
    const QxMubStr::String_t& address = m_uri.ToString();
    QxTlkSoap::XmlLimits xmlLimits;
    xmlLimits.maxText = m_limits.maxAnswer;
    QxTlkSoap::SOAPReader reader(answer.body, xmlLimits);
    QxTlkSoap::SOAPBody body;
    try {
        body = reader.Read(count, receivers);
    } catch (const QxTlkSoap::SOAPException_t& e) {
        // An unreadable body with another status, such as an HTML page sent with 502, is reported
        // by its status, which tells more than the parse error.
        if (answer.status != 200) throw QxMubNet::ConnectException_t(TlkError(TlkMsg::HttpStatus) << address << answer.status);
        Unreadable(address, e);
    }
    // Looked at before the status: RpcServerImpl sends its faults with 500, and their code and
    // text would be lost if the status were tested first.
    if (body.isFault) {
        throw QxTlkSoap::SOAPException_t(TlkError(TlkMsg::FaultReceived) << address << body.faultCode
                                                                          << body.faultString);
    }
    if (answer.status != 200) throw QxMubNet::ConnectException_t(TlkError(TlkMsg::HttpStatus) << address << answer.status);
    response.SetMethod(body.name);
    response.SetStatus(answer.status);
    return response;
}

}  // namespace QxTlkRpc
