#pragma once
// Reads one received SOAP message: checks that it is a SOAP 1.1 envelope
// with exactly one body element (the method, its answer, or a Fault) and
// hands the children of the body element to the arguments that take them.
// The message is parsed once: Read delivers the events at once, or Inspect
// keeps those of the body element's children so that Deliver and
// ChildTexts can hand them out later (a server knows the arguments only
// once it has found the method).

#include "SOAPParser.h"

#include <QxTlk/SOAPElement.h>

#include <QxMub/String_t.h>

#include <string>
#include <string_view>
#include <vector>

namespace QxTlkSoap {

struct SOAPBody {
    QxMubStr::String_t name;  // local name of the body element
    bool isFault = false;
    QxMubStr::String_t faultCode;
    QxMubStr::String_t faultString;
};

class SOAPReader {
public:
    // The document is not copied: it must outlive the reader.
    SOAPReader(const std::string& document, const XmlLimits& limits);

    // Reads the whole message and offers each child of the body element
    // (unless it is a Fault) to the arguments in order, those that took
    // nothing yet first; the first that takes it gets its events. Raises
    // SOAPException_t when the message is not a readable SOAP envelope;
    // exceptions of the arguments pass unchanged.
    SOAPBody Read(int count, SOAPElement* const args[]) const;

    // Reads the whole message and keeps the events of the body element's
    // children; raises SOAPException_t as Read does.
    const SOAPBody& Inspect();
    // After Inspect: what Read would have done with these arguments.
    void Deliver(int count, SOAPElement* const args[]) const;
    // After Inspect: the text of each child of the body element, in order.
    std::vector<QxMubStr::String_t> ChildTexts() const;

    struct Event {
        enum class Kind { Start, Text, End } kind;
        std::size_t depth;
        XmlName name;
        QxMubStr::String_t text;
        // A text that stands as it is in the document is kept as a view
        // of it (the document outlives the reader), not copied into text.
        std::string_view inDocument;
    };

private:
    const std::string& m_document;
    SOAPParser m_parser;
    SOAPBody m_body;
    std::vector<Event> m_events;
};

}  // namespace QxTlkSoap
