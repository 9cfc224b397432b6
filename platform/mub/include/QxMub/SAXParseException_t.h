#pragma once
// A document that is not well-formed or that the parser refuses (a
// document type declaration, a limit exceeded), with where it was found.
// Of the runtime family.

#include <QxMub/RuntimeException_t.h>
#include <QxMub/String_t.h>

namespace QxMubXml::SAX {

class SAXParseException_t : public QxMubMsg::RuntimeException_t {
public:
    SAXParseException_t(const QxMubMsg::Message_t& message, const QxMubStr::String_t& publicId,
                        const QxMubStr::String_t& systemId, long line, long column);
    SAXParseException_t(const SAXParseException_t&) = default;
    ~SAXParseException_t() override;

    long GetLineNumber() const { return m_line; }      // from 1
    long GetColumnNumber() const { return m_column; }  // from 1
    const QxMubStr::String_t& GetPublicId() const { return m_publicId; }
    const QxMubStr::String_t& GetSystemId() const { return m_systemId; }

private:
    QxMubStr::String_t m_publicId;
    QxMubStr::String_t m_systemId;
    long m_line;
    long m_column;
};

}  // namespace QxMubXml::SAX
