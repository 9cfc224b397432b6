#pragma once
// A request's envelope as the body that is sent: the same bytes as
// SOAPEnvelope::Serialize, with the Base64 text of byte-array arguments
// made as the body goes out rather than held in memory.

#include "HttpBody.h"

#include <QxTlk/SOAPEnvelope.h>

namespace QxTlkSoap {

// The arguments' bytes are the envelope's caller's: they stay alive until
// the body is sent. Refuses what Serialize refuses.
QxTlkMsg::HttpBody SerializeForSending(const SOAPEnvelope& envelope, const QxMubStr::String_t& bodyName,
                                       const QxMubStr::String_t& encoding);

}  // namespace QxTlkSoap
