#pragma once
// A SAX parser as its users see it: handlers to set, a source to parse.
// The handlers are not owned; a null handler drops its events.

#include <QxMub/ContentHandler_i.h>
#include <QxMub/DTDHandler_i.h>
#include <QxMub/EntityResolver_i.h>
#include <QxMub/ErrorHandler_i.h>
#include <QxMub/InputSource_t.h>

namespace QxMubXml::SAX {

class XMLReader_t {
public:
    virtual ~XMLReader_t();

    virtual void SetContentHandler(ContentHandler_i* handler) = 0;
    virtual ContentHandler_i* GetContentHandler() const = 0;
    virtual void SetErrorHandler(ErrorHandler_i* handler) = 0;
    virtual void SetEntityResolver(EntityResolver_i* resolver) = 0;
    virtual void SetDTDHandler(DTDHandler_i* handler) = 0;

    // Parses the whole source. Errors of the document raise
    // SAXParseException_t; a failure of the stream and an exception of a
    // handler leave unchanged.
    virtual void Parse(const InputSource_t& source) = 0;
};

}  // namespace QxMubXml::SAX
