/*
 * Carries a boolean both ways: writing puts out true or false, and reading lets the base gather
 * the element's characters, which EndElement parses and stores through SetValue.
 */
#include <QxTlk/SOAPArgBool.h>

#include "TlkMessages.h"

#include <QxTlk/SOAPException.h>

#include <QxMub/XmlWriter_t.h>

namespace QxTlkSoap {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;

SOAPArgBool::SOAPArgBool(const QxMubStr::String_t& name, bool value)
    : SOAPArgValue(name, "xsd:boolean", value) {}

SOAPArgBool::SOAPArgBool(const QxMubStr::String_t& name, bool* receiver)
    : SOAPArgValue(name, "xsd:boolean", receiver) {}

SOAPArgBool::~SOAPArgBool() = default;

QxMubStr::String_t SOAPArgBool::BoolToUnicode(bool value) { return QxMubStr::String_t(value ? "true" : "false"); }

// Takes the spellings true, 1, false and 0, with case mattering: TRUE and an empty text throw, and
// the error shows the text as it came, before trimming.
bool SOAPArgBool::UnicodeToBool(const QxMubStr::String_t& text) {
    QxMubStr::String_t trimmed(text);
    trimmed.Trim();
    const std::string& s = trimmed.Str();
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0") return false;
    throw SOAPException_t(TlkError(TlkMsg::BadValue) << "Boolean" << text);
}

void SOAPArgBool::WriteContentTo(QxMubXml::XmlWriter_t& writer) const { writer.Data(BoolToUnicode(GetValue())); }

void SOAPArgBool::EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                             const QxMubStr::String_t& nsUri) {
    SOAPArg::EndElement(prefix, name, nsUri);
    // A bad text throws before SetValue is reached, so the earlier value stays.
    SetValue(UnicodeToBool(GetCharacters()));
}

}  // namespace QxTlkSoap
