#pragma once
// A text argument ("xsd:string"): a value to send, or a receiver that
// reading fills. A null text is sent as an empty element; a receiver
// stays as it was when the message carries no element of its name.

#include <QxTlk/SOAPArgValue.h>

namespace QxTlkSoap {

class SOAPArgUnicodeString final : public SOAPArgValue<QxMubStr::String_t> {
public:
    SOAPArgUnicodeString(const QxMubStr::String_t& name, const QxMubStr::String_t& value);
    SOAPArgUnicodeString(const QxMubStr::String_t& name, QxMubStr::String_t* receiver);
    ~SOAPArgUnicodeString();

    void WriteContentTo(QxMubXml::XmlWriter_t& writer) const override;
    void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                    const QxMubStr::String_t& nsUri) override;
};

}  // namespace QxTlkSoap
