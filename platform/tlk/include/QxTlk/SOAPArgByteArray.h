#pragma once
// A byte array argument ("xsd:base64Binary"): a value to send, or a
// receiver that reading fills. Line breaks and blanks in the Base64 text
// are ignored; other text that is not Base64 raises SOAPException_t.

#include <QxTlk/SOAPArgValue.h>

#include <QxMub/CharArray_t.h>

namespace QxTlkSoap {

class SOAPArgByteArray final : public SOAPArgValue<QxMubArray::CharArray_t> {
public:
    SOAPArgByteArray(const QxMubStr::String_t& name, const QxMubArray::CharArray_t& value);
    SOAPArgByteArray(const QxMubStr::String_t& name, QxMubArray::CharArray_t* receiver);
    ~SOAPArgByteArray();

    void WriteContentTo(QxMubXml::XmlWriter_t& writer) const override;
    std::size_t ContentSizeHint() const override;
    void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                    const QxMubStr::String_t& nsUri) override;
};

}  // namespace QxTlkSoap
