/*
 * Joins the four SAX callback interfaces in one object, so that a parse can report content,
 * declarations, entities and errors to the same handler and its state.
 */
#pragma once
// A handler of all four kinds that does nothing, to derive from and
// override what is needed. FatalError rethrows the error; Warning and
// Error ignore it; ResolveEntity supplies nothing.

#include <QxMub/ContentHandler_i.h>
#include <QxMub/DTDHandler_i.h>
#include <QxMub/EntityResolver_i.h>
#include <QxMub/ErrorHandler_i.h>

namespace QxMubXml::SAX {

class DefaultHandler_t : public EntityResolver_i, public DTDHandler_i, public ContentHandler_i, public ErrorHandler_i {
public:
    DefaultHandler_t() = default;
    // Deleting through an EntityResolver_i or ErrorHandler_i pointer also runs the derived
    // destructor, since theirs are virtual.
    ~DefaultHandler_t() override;

    // The answer is a null InputSource_t. An override that supplies a stream must keep it alive
    // itself, as the source holds just a pointer.
    InputSource_t ResolveEntity(const QxMubStr::String_t& publicId, const QxMubStr::String_t& systemId) override;

    void NotationDecl(const QxMubStr::String_t& name, const QxMubStr::String_t& publicId,
                      const QxMubStr::String_t& systemId) override;
    void UnparsedEntityDecl(const QxMubStr::String_t& name, const QxMubStr::String_t& publicId,
                            const QxMubStr::String_t& systemId, const QxMubStr::String_t& notationName) override;

    // The locator is valid while the parse runs, so an override that keeps its address must not
    // use it afterwards.
    void SetDocumentLocator(const Locator_t& locator) override;
    void StartDocument() override;
    void EndDocument() override;
    void StartPrefixMapping(const QxMubStr::String_t& prefix, const QxMubStr::String_t& uri) override;
    void EndPrefixMapping(const QxMubStr::String_t& prefix) override;
    void StartElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                      const QxMubStr::String_t& qName, const Attributes_t& attributes) override;
    void EndElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                    const QxMubStr::String_t& qName) override;
    // In SAX one run of text may arrive in several calls, so an override has to join the pieces.
    void Characters(const char* chars, std::size_t start, std::size_t length) override;
    void IgnorableWhitespace(const char* chars, std::size_t start, std::size_t length) override;
    void ProcessingInstruction(const QxMubStr::String_t& target, const QxMubStr::String_t& data) override;
    void SkippedEntity(const QxMubStr::String_t& name) override;

    void Warning(const SAXParseException_t& exception) override;
    void Error(const SAXParseException_t& exception) override;
    // An override that returns instead of throwing does not resume the parse: Parse then raises
    // the error itself.
    void FatalError(const SAXParseException_t& exception) override;
};

}  // namespace QxMubXml::SAX
