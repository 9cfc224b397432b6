#pragma once
// A signed 32-bit integer argument ("xsd:int"): a value to send, or a
// receiver that reading fills.

#include <QxTlk/SOAPArgValue.h>

#include <cstdint>

namespace QxTlkSoap {

class SOAPArgInt final : public SOAPArgValue<std::int32_t> {
public:
    SOAPArgInt(const QxMubStr::String_t& name, std::int32_t value);
    SOAPArgInt(const QxMubStr::String_t& name, std::int32_t* receiver);
    ~SOAPArgInt();

    // Decimal text.
    static QxMubStr::String_t IntToUnicode(std::int32_t value);
    // Decimal text with an optional sign, blanks around allowed; anything
    // else, or a value outside 32 bits, raises SOAPException_t.
    static std::int32_t UnicodeToInt(const QxMubStr::String_t& text);

    void WriteContentTo(QxMubXml::XmlWriter_t& writer) const override;
    void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                    const QxMubStr::String_t& nsUri) override;
};

}  // namespace QxTlkSoap
