#pragma once
// The content events of one parse of a header document, kept so that a
// second handler can take them without the document being parsed again:
// the install reads the new header, and later rewrites the same document
// with the values it settled on. Forwards each event to the handler it
// records for, so the read happens during the one parse.
//
// Only the events PolicyXmlHandler acts on are kept (document, elements,
// characters). Not thread-safe; one recording per parse.

#include <QxMub/Attributes_t.h>
#include <QxMub/DefaultHandler_t.h>
#include <QxMub/String_t.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QxConf {

class PolicyXmlRecording : public QxMubXml::SAX::DefaultHandler_t {
public:
    // Events go on to target while they are recorded; target outlives the
    // parse.
    explicit PolicyXmlRecording(QxMubXml::SAX::DefaultHandler_t& target) : m_target(&target) {
        // A signed header is some hundred events: room for them at once.
        m_events.reserve(kExpectedEvents);
    }

    // The recorded events, in order, into handler.
    void Replay(QxMubXml::SAX::DefaultHandler_t& handler) const;

    void StartDocument() override;
    void EndDocument() override;
    void StartElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                      const QxMubStr::String_t& qName, const QxMubXml::SAX::Attributes_t& attributes) override;
    void EndElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                    const QxMubStr::String_t& qName) override;
    void Characters(const char* chars, std::size_t start, std::size_t length) override;

private:
    enum class Kind : std::uint8_t { StartDocument, EndDocument, StartElement, EndElement, Characters };
    struct Event {
        Kind kind;
        std::uint32_t uri = 0;  // index into m_uris
        QxMubStr::String_t localName{};
        QxMubStr::String_t qName{};
        std::uint32_t attributes = 0;  // index into m_attributes plus one; 0: none
        std::string text{};
    };
    static constexpr std::size_t kExpectedEvents = 256;

    std::uint32_t UriIndex(const QxMubStr::String_t& uri);

    QxMubXml::SAX::DefaultHandler_t* m_target;
    std::vector<Event> m_events;
    // A header has one or two namespaces: each kept once.
    std::vector<QxMubStr::String_t> m_uris;
    std::vector<QxMubXml::SAX::Attributes_t> m_attributes;
};

}  // namespace QxConf
