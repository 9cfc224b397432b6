/*
 * Formats a message with its details, traces it as a warning with control characters escaped, and
 * returns a fault envelope that carries the same text without that escaping.
 */
#include "SOAPFault.h"

#include "TlkMessages.h"

#include <QxTlk/SOAPEnvelope.h>

#include <QxMub/TextEscape.h>

namespace QxTlkSoap {

std::string FaultBody(const char* code, const QxMubMsg::Message_t& message) {
    const QxMubStr::String_t text = message.Format(QxMubMsg::FMT_DETAILS);
    QxTlkCore::TlkTrace().DoTrace(QxTlkCore::kTraceWarning,
                                  QxMubStr::String_t("Fault answered: ") + QxMubStr::EscapeControl(text), __FILE__,
                                  __LINE__);
    return SOAPEnvelope::SerializeFault(QxMubStr::String_t(code), text);
}

}  // namespace QxTlkSoap
