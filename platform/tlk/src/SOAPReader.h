#pragma once
// Reads one received SOAP message: checks that it is a SOAP 1.1 envelope
// with exactly one body element (the method, its answer, or a Fault) and
// hands the children of the body element to the arguments that take them.

#include "SOAPParser.h"

#include <QxTlk/SOAPElement.h>

#include <QxMub/String_t.h>

#include <string>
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

    // Parses the whole message once; raises SOAPException_t when it is
    // not a readable SOAP envelope.
    const SOAPBody& Inspect();

    // Offers each child of the body element to the arguments in order,
    // those that took nothing yet first; the first that takes it gets its
    // events. Exceptions of the arguments pass unchanged.
    void Deliver(int count, SOAPElement* const args[]);

    // The text of each child of the body element, in order.
    std::vector<QxMubStr::String_t> ChildTexts();

private:
    const std::string& m_document;
    SOAPParser m_parser;
    bool m_inspected = false;
    SOAPBody m_body;
};

}  // namespace QxTlkSoap
