/*
 * Turns the SAX parser's events into calls of the handler. An adapter counts the depth, splits the
 * prefix off the qualified name and remembers the names of the open elements for their ends. Each
 * Parse makes its own adapter and parser, so nothing but the limits carries over from one document
 * to the next.
 */
#include "SOAPParser.h"

#include "TlkMessages.h"

#include <QxTlk/SOAPException.h>

#include <QxMub/DefaultHandler_t.h>
#include <QxMub/SAXParseException_t.h>
#include <QxMub/SAXParser_t.h>

#include <vector>


namespace QxTlkSoap {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;

namespace {

class DepthAdapter : public QxMubXml::SAX::DefaultHandler_t {
public:
    // Reserves capacity only; StartElement adds the entries and goes past eight levels when a
    // document does.
    explicit DepthAdapter(SOAPParser::Handler& handler) : m_handler(handler) { m_names.reserve(8); }

    // The name of each open element is kept by depth: its end tag names it
    // again (XML wants the very same name), and the strings of one depth are
    // reused by the next element there.
    void StartElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                      const QxMubStr::String_t& qName, const QxMubXml::SAX::Attributes_t&) override {
        // Raised before the handler is called and lowered after the matching End, so both see the
        // same depth: 1 for the root, 2 for its children.
        ++m_depth;
        if (m_names.size() < m_depth) m_names.resize(m_depth);
        XmlName& name = m_names[m_depth - 1];
        const std::size_t colon = qName.Find(':');
        // "a:item" gives the prefix "a"; "item" has no colon and gives an empty one.
        name.prefix = colon == QxMubStr::String_t::npos ? QxMubStr::String_t("") : qName.Mid(0, colon);
        name.local = localName;
        name.nsUri = uri;
        m_handler.Start(name, m_depth);
    }

    void EndElement(const QxMubStr::String_t&, const QxMubStr::String_t&, const QxMubStr::String_t&) override {
        // The name comes from the stored entry because the handler wants the split form made at
        // the start tag. m_depth must not be lowered before this call, as it selects the entry.
        m_handler.End(m_names[m_depth - 1], m_depth);
        --m_depth;
    }

    void Characters(const char* chars, std::size_t start, std::size_t length) override {
        // Passes a view without copying, so a handler that keeps the text must know how long the
        // characters last.
        m_handler.Text(std::string_view(chars + start, length), m_depth);
    }

private:
    SOAPParser::Handler& m_handler;
    std::size_t m_depth = 0;
    std::vector<XmlName> m_names;  // of the open elements, outermost first
};

}  // namespace

void SOAPParser::Parse(std::string_view document, Handler& handler) const {
    DepthAdapter adapter(handler);
    QxMubXml::SAXParser_t parser(QxMubXml::SAXParser_t::Options_t()
                                     .MaxDepth(m_limits.maxDepth)
                                     .MaxElements(m_limits.maxElements)
                                     .MaxTextSize(m_limits.maxText)
                                     .MaxNameSize(m_limits.maxName));
    parser.SetContentHandler(&adapter);
    try {
        parser.ParseDocument(document);
    } catch (const QxMubXml::SAX::SAXParseException_t& e) {
        throw SOAPException_t(TlkError(TlkMsg::MessageUnreadable) << e.GetMessageList().Format(QxMubMsg::FMT_TEXT));
    }
}

}  // namespace QxTlkSoap
