#pragma once
// Would receive notation and unparsed entity declarations; documents with
// a document type declaration are refused, so the parser never calls it.

#include <QxMub/String_t.h>

namespace QxMubXml::SAX {

class DTDHandler_i {
public:
    virtual ~DTDHandler_i();
    virtual void NotationDecl(const QxMubStr::String_t& name, const QxMubStr::String_t& publicId,
                              const QxMubStr::String_t& systemId) = 0;
    virtual void UnparsedEntityDecl(const QxMubStr::String_t& name, const QxMubStr::String_t& publicId,
                                    const QxMubStr::String_t& systemId, const QxMubStr::String_t& notationName) = 0;
};

}  // namespace QxMubXml::SAX
