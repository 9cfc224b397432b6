#include "SOAPParser.h"

#include "TlkMessages.h"
#include "ViewInputStream.h"

#include <QxTlk/SOAPException.h>

#include <QxMub/DefaultHandler_t.h>
#include <QxMub/InputSource_t.h>
#include <QxMub/SAXParseException_t.h>
#include <QxMub/SAXParser_t.h>


namespace QxTlkSoap {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;

namespace {

class DepthAdapter : public QxMubXml::SAX::DefaultHandler_t {
public:
    explicit DepthAdapter(SOAPParser::Handler& handler) : m_handler(handler) {}

    void StartElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                      const QxMubStr::String_t& qName, const QxMubXml::SAX::Attributes_t&) override {
        ++m_depth;
        m_handler.Start(NameOf(uri, localName, qName), m_depth);
    }

    void EndElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                    const QxMubStr::String_t& qName) override {
        m_handler.End(NameOf(uri, localName, qName), m_depth);
        --m_depth;
    }

    void Characters(const char* chars, std::size_t start, std::size_t length) override {
        m_handler.Text(std::string_view(chars + start, length), m_depth);
    }

private:
    static XmlName NameOf(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                          const QxMubStr::String_t& qName) {
        const std::size_t colon = qName.Find(':');
        return XmlName{colon == QxMubStr::String_t::npos ? QxMubStr::String_t("") : qName.Mid(0, colon), localName,
                       uri};
    }

    SOAPParser::Handler& m_handler;
    std::size_t m_depth = 0;
};

}  // namespace

void SOAPParser::Parse(std::string_view document, Handler& handler) const {
    ViewInputStream stream(document);
    QxMubXml::SAX::InputSource_t source(stream);
    DepthAdapter adapter(handler);
    QxMubXml::SAXParser_t parser(QxMubXml::SAXParser_t::Options_t()
                                     .MaxDepth(m_limits.maxDepth)
                                     .MaxElements(m_limits.maxElements)
                                     .MaxTextSize(m_limits.maxText));
    parser.SetContentHandler(&adapter);
    try {
        parser.Parse(source);
    } catch (const QxMubXml::SAX::SAXParseException_t& e) {
        throw SOAPException_t(TlkError(TlkMsg::MessageUnreadable) << e.GetMessageList().Format(QxMubMsg::FMT_TEXT));
    }
}

}  // namespace QxTlkSoap
