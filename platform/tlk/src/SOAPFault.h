#pragma once
// The body of a SOAP fault answer, traced on the way out.

#include <QxMub/Message_t.h>

#include <string>

namespace QxTlkSoap {

inline constexpr const char* kClientFault = "SOAP-ENV:Client";
inline constexpr const char* kServerFault = "SOAP-ENV:Server";

std::string FaultBody(const char* code, const QxMubMsg::Message_t& message);

}  // namespace QxTlkSoap
