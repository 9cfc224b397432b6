/*
 * Shows a handler its call: who sent it, the request to read and the place for the answer. Apart
 * from the response object, the state lives in the RpcServerCallData that RpcServerImpl keeps only
 * while it serves the call.
 */
#include <QxTlk/RpcServerCall.h>

#include "RpcServerCallData.h"
#include "TlkMessages.h"

#include <QxMub/IllegalStateError_t.h>

namespace QxTlkRpc {

RpcServerCall::RpcServerCall(RpcServerCallData& data) : m_data(data) {}

RpcServerCall::~RpcServerCall() = default;

const QxMubStr::String_t& RpcServerCall::GetOriginatorID() const { return m_data.request.originator; }

bool RpcServerCall::Authenticated() const { return m_data.request.authenticated; }

const QxMubStr::String_t& RpcServerCall::GetTargetID() const { return m_data.request.targetId; }

const QxMubStr::String_t& RpcServerCall::GetMethod() const { return m_data.method; }

void RpcServerCall::ReadRequest(int count, QxTlkSoap::SOAPElement* const args[]) {
    try {
        m_data.reader.Deliver(count, args);
    } catch (...) {
        // Makes CallHandler blame the client, not the server, if the handler then fails.
        m_data.readFailed = true;
        throw;
    }
}

RpcServerResponse& RpcServerCall::CreateResponse() {
    if (!m_response) m_response = std::make_unique<RpcServerResponse>(*this);
    return *m_response;
}

bool RpcServerCall::IsAnswered() const { return m_data.answered; }

void RpcServerCall::Answer(std::string body) {
    // One answer per call; it is only held here, and is dropped if the handler fails afterwards.
    if (m_data.answered) {
        throw QxMubMsg::IllegalStateError_t(QxTlkCore::TlkError(QxTlkCore::TlkMsg::AlreadyAnswered));
    }
    m_data.answer = std::move(body);
    m_data.answered = true;
}

}  // namespace QxTlkRpc
