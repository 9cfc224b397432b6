#pragma once
// Receives the events of a parse in document order. Names are UTF-8; the
// namespace URI is empty for an element in no namespace. Each contiguous
// run of character data (CDATA sections and references included) arrives
// as one Characters call: chars[start, start + length), UTF-8, valid
// during the call. An exception thrown here stops the parse and leaves
// XMLReader_t::Parse unchanged.

#include <QxMub/Attributes_t.h>
#include <QxMub/Locator_t.h>
#include <QxMub/String_t.h>

#include <cstddef>

namespace QxMubXml::SAX {

class ContentHandler_i {
public:
    virtual ~ContentHandler_i();
    virtual void SetDocumentLocator(const Locator_t& locator) = 0;
    virtual void StartDocument() = 0;
    virtual void EndDocument() = 0;
    virtual void StartPrefixMapping(const QxMubStr::String_t& prefix, const QxMubStr::String_t& uri) = 0;
    virtual void EndPrefixMapping(const QxMubStr::String_t& prefix) = 0;
    virtual void StartElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                              const QxMubStr::String_t& qName, const Attributes_t& attributes) = 0;
    virtual void EndElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                            const QxMubStr::String_t& qName) = 0;
    virtual void Characters(const char* chars, std::size_t start, std::size_t length) = 0;
    // Never called by this non-validating parser; kept for handlers that
    // share code with others.
    virtual void IgnorableWhitespace(const char* chars, std::size_t start, std::size_t length) = 0;
    virtual void ProcessingInstruction(const QxMubStr::String_t& target, const QxMubStr::String_t& data) = 0;
    virtual void SkippedEntity(const QxMubStr::String_t& name) = 0;
};

}  // namespace QxMubXml::SAX
