/*
 * Carries a 32-bit integer as decimal text. Reading lets the base gather the characters, and
 * EndElement parses them as a whole before it stores the number.
 */
#include <QxTlk/SOAPArgInt.h>

#include "TlkMessages.h"

#include <QxTlk/SOAPException.h>

#include <QxMub/NumToStr.h>
#include <QxMub/XmlWriter_t.h>

#include <charconv>
#include <string>

namespace QxTlkSoap {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;

SOAPArgInt::SOAPArgInt(const QxMubStr::String_t& name, std::int32_t value)
    : SOAPArgValue(name, "xsd:int", value) {}

SOAPArgInt::SOAPArgInt(const QxMubStr::String_t& name, std::int32_t* receiver)
    : SOAPArgValue(name, "xsd:int", receiver) {}

SOAPArgInt::~SOAPArgInt() = default;

QxMubStr::String_t SOAPArgInt::IntToUnicode(std::int32_t value) { return QxMubStr::NumToStr(value); }

std::int32_t SOAPArgInt::UnicodeToInt(const QxMubStr::String_t& text) {
    QxMubStr::String_t trimmed(text);
    trimmed.Trim();
    const std::string& s = trimmed.Str();
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars takes a minus sign but no plus, so a plus is skipped when a digit follows: "+5"
    // gives 5, while "+-5" keeps its plus and is refused.
    if (last - first > 1 && *first == '+' && first[1] >= '0' && first[1] <= '9') ++first;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Overflow and leftover characters are refused alike: 2147483648 sets error, and "12a" leaves
    // end one character before last.
    if (s.empty() || error != std::errc() || end != last) {
        throw SOAPException_t(TlkError(TlkMsg::BadValue) << "integer" << text);
    }
    return value;
}

void SOAPArgInt::WriteContentTo(QxMubXml::XmlWriter_t& writer) const { writer.Data(IntToUnicode(GetValue())); }

void SOAPArgInt::EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                            const QxMubStr::String_t& nsUri) {
    SOAPArg::EndElement(prefix, name, nsUri);
    SetValue(UnicodeToInt(GetCharacters()));
}

}  // namespace QxTlkSoap
