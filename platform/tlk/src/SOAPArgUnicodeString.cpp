#include <QxTlk/SOAPArgUnicodeString.h>

#include <QxMub/XmlWriter_t.h>

namespace QxTlkSoap {

SOAPArgUnicodeString::SOAPArgUnicodeString(const QxMubStr::String_t& name, const QxMubStr::String_t& value)
    : SOAPArg(name, QxMubStr::String_t("xsd:string")), m_value(value) {}

SOAPArgUnicodeString::SOAPArgUnicodeString(const QxMubStr::String_t& name, QxMubStr::String_t* receiver)
    : SOAPArg(name, QxMubStr::String_t("xsd:string")), m_receiver(receiver) {}

SOAPArgUnicodeString::~SOAPArgUnicodeString() = default;

const QxMubStr::String_t& SOAPArgUnicodeString::GetValue() const {
    return m_receiver != nullptr ? *m_receiver : m_value;
}

void SOAPArgUnicodeString::SetValue(const QxMubStr::String_t& value) {
    if (m_receiver != nullptr) {
        *m_receiver = value;
    } else {
        m_value = value;
    }
}

void SOAPArgUnicodeString::WriteContentTo(QxMubXml::XmlWriter_t& writer) const {
    if (!GetValue().IsEmpty()) writer.Data(GetValue());
}

void SOAPArgUnicodeString::EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                                      const QxMubStr::String_t& nsUri) {
    SOAPArg::EndElement(prefix, name, nsUri);
    SetValue(GetCharacters());
}

}  // namespace QxTlkSoap
