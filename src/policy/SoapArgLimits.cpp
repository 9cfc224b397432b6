/*
 * Raises a SOAPException_t when an argument holds more entries than its limit; a count equal to
 * the limit passes, so with a limit of 100, 101 is refused.
 */
#include <QxConf/SoapArgLimits.h>

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxTlk/SOAPException.h>

#include <QxMub/CreateMessage.h>

namespace QxConf {

void CheckSoapArgEntries(const QxMubStr::String_t& argument, std::size_t count, std::size_t limit) {
    if (count <= limit) return;
    Raise<QxTlkSoap::SOAPException_t>(
        GetPolicyTrace(),
        QxMubMsg::CreateError_t("The SOAP argument '%1' holds more than %2 entries. The message is refused.")
            << argument << limit);
}

}  // namespace QxConf
