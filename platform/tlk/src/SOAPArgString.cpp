#include <QxTlk/SOAPArgString.h>

#include <QxMub/XmlWriter_t.h>

namespace QxTlkSoap {

SOAPArgString::SOAPArgString(const QxMubStr::String_t& name, const QxMubArray::CharArray_t& value)
    : SOAPArg(name, QxMubStr::String_t("xsd:string")), m_value(value) {}

SOAPArgString::SOAPArgString(const QxMubStr::String_t& name, QxMubArray::CharArray_t* receiver)
    : SOAPArg(name, QxMubStr::String_t("xsd:string")), m_receiver(receiver) {}

SOAPArgString::~SOAPArgString() = default;

const QxMubArray::CharArray_t& SOAPArgString::GetValue() const {
    return m_receiver != nullptr ? *m_receiver : m_value;
}

void SOAPArgString::SetValue(const QxMubArray::CharArray_t& value) {
    if (m_receiver != nullptr) {
        *m_receiver = value;
    } else {
        m_value = value;
    }
}

QxMubArray::CharArray_t SOAPArgString::UnicodeToString(const QxMubStr::String_t& text) {
    return QxMubArray::CharArray_t(text);
}

QxMubStr::String_t SOAPArgString::StringToUnicode(const QxMubArray::CharArray_t& bytes) {
    return QxMubStr::String_t(bytes);
}

void SOAPArgString::WriteContentTo(QxMubXml::XmlWriter_t& writer) const {
    writer.Data(StringToUnicode(GetValue()));
}

void SOAPArgString::EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                               const QxMubStr::String_t& nsUri) {
    SOAPArg::EndElement(prefix, name, nsUri);
    SetValue(UnicodeToString(GetCharacters()));
}

}  // namespace QxTlkSoap
