/*
 * Serializes the response under the called method's name with "Response" appended, so Add is
 * answered as AddResponse, and hands the text to the call.
 */
#include <QxTlk/RpcServerResponse.h>

#include <QxTlk/RpcServerCall.h>

namespace QxTlkRpc {

RpcServerResponse::RpcServerResponse(RpcServerCall& call) : m_call(call) {}

void RpcServerResponse::SendResponse(const QxMubStr::String_t& encoding) {
    m_call.Answer(Serialize(m_call.GetMethod() + QxMubStr::String_t("Response"), encoding));
}

}  // namespace QxTlkRpc
