/*
 * Stands between a SAX source and a target handler, storing each event before passing it on, so
 * that Replay can give the same sequence to another handler without parsing again. Events refer by
 * index to side tables for uris and attribute lists, which only grow while recording, so earlier
 * indexes stay valid.
 */
#include <QxConf/PolicyXmlRecording.h>

namespace QxConf {

using QxMubStr::String_t;

namespace {
// Replay needs a list to pass for elements that were recorded without attributes.
const QxMubXml::SAX::Attributes_t kNoAttributes;
}  // namespace

// Stores each distinct uri once and returns its position: the uris A, A, B give 0, 0, 1.
std::uint32_t PolicyXmlRecording::UriIndex(const String_t& uri) {
    for (std::size_t i = 0; i < m_uris.size(); ++i)
        if (m_uris[i] == uri) return static_cast<std::uint32_t>(i);
    m_uris.push_back(uri);
    return static_cast<std::uint32_t>(m_uris.size() - 1);
}

void PolicyXmlRecording::StartDocument() {
    // Recording comes before forwarding, so an event whose target call throws is still in the
    // recording.
    m_events.push_back({Kind::StartDocument});
    m_target->StartDocument();
}

void PolicyXmlRecording::EndDocument() {
    m_events.push_back({Kind::EndDocument});
    m_target->EndDocument();
}

void PolicyXmlRecording::StartElement(const String_t& uri, const String_t& localName, const String_t& qName,
                                      const QxMubXml::SAX::Attributes_t& attributes) {
    Event event{Kind::StartElement, UriIndex(uri), localName, qName};
    if (attributes.GetLength() > 0) {
        m_attributes.push_back(attributes);
        // The size after the push is the index plus one, which leaves 0 to mean no attributes. The
        // first list gives 1, and Replay reads it back from m_attributes[0].
        event.attributes = static_cast<std::uint32_t>(m_attributes.size());
    }
    m_events.push_back(std::move(event));
    m_target->StartElement(uri, localName, qName, attributes);
}

void PolicyXmlRecording::EndElement(const String_t& uri, const String_t& localName, const String_t& qName) {
    m_events.push_back({Kind::EndElement, UriIndex(uri), localName, qName});
    m_target->EndElement(uri, localName, qName);
}

// The text is copied from chars + start, so the recording does not depend on the caller's buffer.
// "ab" followed by "cd" is replayed as one call with "abcd", while the target here still gets both
// pieces.
void PolicyXmlRecording::Characters(const char* chars, std::size_t start, std::size_t length) {
    // Adjacent pieces of one text are one event.
    if (!m_events.empty() && m_events.back().kind == Kind::Characters)
        m_events.back().text.append(chars + start, length);
    else
        m_events.push_back({Kind::Characters, 0, {}, {}, 0, std::string(chars + start, length)});
    m_target->Characters(chars, start, length);
}

// Changes nothing in the recording, so it can be run repeatedly. An exception from the handler
// ends it at that event.
void PolicyXmlRecording::Replay(QxMubXml::SAX::DefaultHandler_t& handler) const {
    for (const Event& event : m_events) {
        switch (event.kind) {
            case Kind::StartDocument:
                handler.StartDocument();
                break;
            case Kind::EndDocument:
                handler.EndDocument();
                break;
            case Kind::StartElement:
                handler.StartElement(m_uris[event.uri], event.localName, event.qName,
                                     event.attributes == 0 ? kNoAttributes : m_attributes[event.attributes - 1]);
                break;
            case Kind::EndElement:
                handler.EndElement(m_uris[event.uri], event.localName, event.qName);
                break;
            case Kind::Characters:
                // The stored text already begins at the wanted character, hence offset 0.
                handler.Characters(event.text.data(), 0, event.text.size());
                break;
        }
    }
}

}  // namespace QxConf
