#pragma once
// Where in the document the parser is, for handlers that report positions.
// Valid while the parse runs.

#include <QxMub/String_t.h>

namespace QxMubXml::SAX {

class Locator_t {
public:
    virtual ~Locator_t();
    virtual long GetLineNumber() const = 0;    // from 1
    virtual long GetColumnNumber() const = 0;  // from 1
    virtual QxMubStr::String_t GetPublicId() const = 0;
    virtual QxMubStr::String_t GetSystemId() const = 0;
};

}  // namespace QxMubXml::SAX
