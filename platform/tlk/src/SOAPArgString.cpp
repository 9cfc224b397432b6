/*
 * Carries a byte string as xsd:string. The bytes become a String_t for writing, and EndElement
 * turns the gathered characters back into bytes for SetValue.
 */
#include <QxTlk/SOAPArgString.h>

#include <QxMub/XmlWriter_t.h>

namespace QxTlkSoap {

SOAPArgString::SOAPArgString(const QxMubStr::String_t& name, const QxMubArray::CharArray_t& value)
    : SOAPArgValue(name, "xsd:string", value) {}

SOAPArgString::SOAPArgString(const QxMubStr::String_t& name, QxMubArray::CharArray_t* receiver)
    : SOAPArgValue(name, "xsd:string", receiver) {}

SOAPArgString::~SOAPArgString() = default;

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
    // The text is taken whole, blanks at its ends included: unlike the integer and boolean
    // arguments, this one neither trims nor refuses anything itself.
    SetValue(UnicodeToString(GetCharacters()));
}

}  // namespace QxTlkSoap
