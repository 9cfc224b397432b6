/*
 * Gives the SAX callbacks a default that does nothing, so that a derived handler overrides just
 * the events it needs. Document content, declarations, warnings and recoverable errors are dropped
 * silently; a fatal error is thrown.
 */
#include <QxMub/DefaultHandler_t.h>

namespace QxMubXml::SAX {

using QxMubStr::String_t;

// The interfaces' destructors live here, with the one class that has them all.
Locator_t::~Locator_t() = default;
ContentHandler_i::~ContentHandler_i() = default;
EntityResolver_i::~EntityResolver_i() = default;
DTDHandler_i::~DTDHandler_i() = default;
ErrorHandler_i::~ErrorHandler_i() = default;
DefaultHandler_t::~DefaultHandler_t() = default;

// Answers a default-constructed source whatever the ids are; no lookup takes place here.
InputSource_t DefaultHandler_t::ResolveEntity(const String_t&, const String_t&) { return InputSource_t(); }

void DefaultHandler_t::NotationDecl(const String_t&, const String_t&, const String_t&) {}
void DefaultHandler_t::UnparsedEntityDecl(const String_t&, const String_t&, const String_t&, const String_t&) {}

void DefaultHandler_t::SetDocumentLocator(const Locator_t&) {}
void DefaultHandler_t::StartDocument() {}
void DefaultHandler_t::EndDocument() {}
void DefaultHandler_t::StartPrefixMapping(const String_t&, const String_t&) {}
void DefaultHandler_t::EndPrefixMapping(const String_t&) {}
void DefaultHandler_t::StartElement(const String_t&, const String_t&, const String_t&, const Attributes_t&) {}
void DefaultHandler_t::EndElement(const String_t&, const String_t&, const String_t&) {}
void DefaultHandler_t::Characters(const char*, std::size_t, std::size_t) {}
void DefaultHandler_t::IgnorableWhitespace(const char*, std::size_t, std::size_t) {}
void DefaultHandler_t::ProcessingInstruction(const String_t&, const String_t&) {}
void DefaultHandler_t::SkippedEntity(const String_t&) {}

void DefaultHandler_t::Warning(const SAXParseException_t&) {}
// Neither throws nor records anything, so a handler that must reject a document for recoverable
// errors has to override this.
void DefaultHandler_t::Error(const SAXParseException_t&) {}
// The throw copies the argument as a SAXParseException_t, so an object of a derived type would
// lose its derived part.
void DefaultHandler_t::FatalError(const SAXParseException_t& exception) { throw exception; }

}  // namespace QxMubXml::SAX
