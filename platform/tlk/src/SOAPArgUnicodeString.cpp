/*
 * Carries a String_t as xsd:string without converting it: the value is written as it stands, and
 * EndElement stores the gathered characters unchanged.
 */
#include <QxTlk/SOAPArgUnicodeString.h>

#include <QxMub/XmlWriter_t.h>

namespace QxTlkSoap {

SOAPArgUnicodeString::SOAPArgUnicodeString(const QxMubStr::String_t& name, const QxMubStr::String_t& value)
    : SOAPArgValue(name, "xsd:string", value) {}

SOAPArgUnicodeString::SOAPArgUnicodeString(const QxMubStr::String_t& name, QxMubStr::String_t* receiver)
    : SOAPArgValue(name, "xsd:string", receiver) {}

SOAPArgUnicodeString::~SOAPArgUnicodeString() = default;

void SOAPArgUnicodeString::WriteContentTo(QxMubXml::XmlWriter_t& writer) const {
    // An empty value makes no Data call, which leaves the element with its tags alone.
    if (!GetValue().IsEmpty()) writer.Data(GetValue());
}

void SOAPArgUnicodeString::EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                                      const QxMubStr::String_t& nsUri) {
    SOAPArg::EndElement(prefix, name, nsUri);
    SetValue(GetCharacters());
}

}  // namespace QxTlkSoap
