#pragma once
// Would supply external entities. The parser never loads one (a document
// type declaration is refused before any could be named), so it never
// asks; the interface is here for handlers written against it.

#include <QxMub/InputSource_t.h>
#include <QxMub/String_t.h>

namespace QxMubXml::SAX {

class EntityResolver_i {
public:
    virtual ~EntityResolver_i();
    // A null source: the entity is not supplied.
    virtual InputSource_t ResolveEntity(const QxMubStr::String_t& publicId, const QxMubStr::String_t& systemId) = 0;
};

}  // namespace QxMubXml::SAX
