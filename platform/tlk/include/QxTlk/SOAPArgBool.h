#pragma once
// A Boolean argument ("xsd:boolean"): a value to send, or a receiver that
// reading fills.

#include <QxTlk/SOAPArgValue.h>

namespace QxTlkSoap {

class SOAPArgBool final : public SOAPArgValue<bool> {
public:
    SOAPArgBool(const QxMubStr::String_t& name, bool value);
    SOAPArgBool(const QxMubStr::String_t& name, bool* receiver);
    ~SOAPArgBool();

    // "true" or "false".
    static QxMubStr::String_t BoolToUnicode(bool value);
    // "true" and "1" are true, "false" and "0" false, blanks around
    // allowed; anything else raises SOAPException_t.
    static bool UnicodeToBool(const QxMubStr::String_t& text);

    void WriteContentTo(QxMubXml::XmlWriter_t& writer) const override;
    void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                    const QxMubStr::String_t& nsUri) override;
};

}  // namespace QxTlkSoap
