#pragma once
// A byte array argument ("xsd:base64Binary"): a value to send, or a
// receiver that reading fills. Line breaks and blanks in the Base64 text
// are ignored; other text that is not Base64 raises SOAPException_t.

#include <QxTlk/SOAPArg.h>

#include <QxMub/CharArray_t.h>

namespace QxTlkSoap {

class SOAPArgByteArray : public SOAPArg {
public:
    SOAPArgByteArray(const QxMubStr::String_t& name, const QxMubArray::CharArray_t& value);
    SOAPArgByteArray(const QxMubStr::String_t& name, QxMubArray::CharArray_t* receiver);
    ~SOAPArgByteArray();

    const QxMubArray::CharArray_t& GetValue() const;
    void SetValue(const QxMubArray::CharArray_t& value);

    void WriteContentTo(QxMubXml::XmlWriter_t& writer) const override;
    void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                    const QxMubStr::String_t& nsUri) override;

private:
    QxMubArray::CharArray_t m_value;
    QxMubArray::CharArray_t* m_receiver = nullptr;
};

}  // namespace QxTlkSoap
