#pragma once
// A byte-text argument ("xsd:string"): the bytes travel as UTF-8 text.

#include <QxTlk/SOAPArgValue.h>

#include <QxMub/CharArray_t.h>

namespace QxTlkSoap {

class SOAPArgString final : public SOAPArgValue<QxMubArray::CharArray_t> {
public:
    SOAPArgString(const QxMubStr::String_t& name, const QxMubArray::CharArray_t& value);
    SOAPArgString(const QxMubStr::String_t& name, QxMubArray::CharArray_t* receiver);
    ~SOAPArgString();

    // The byte text of a text, and back.
    static QxMubArray::CharArray_t UnicodeToString(const QxMubStr::String_t& text);
    static QxMubStr::String_t StringToUnicode(const QxMubArray::CharArray_t& bytes);

    void WriteContentTo(QxMubXml::XmlWriter_t& writer) const override;
    void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                    const QxMubStr::String_t& nsUri) override;
};

}  // namespace QxTlkSoap
