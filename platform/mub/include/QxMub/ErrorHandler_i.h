#pragma once
// Told of a parse error before the parser raises it. Whatever FatalError
// does, the parse ends: when it returns, Parse raises the error itself.

#include <QxMub/SAXParseException_t.h>

namespace QxMubXml::SAX {

class ErrorHandler_i {
public:
    virtual ~ErrorHandler_i();
    virtual void Warning(const SAXParseException_t& exception) = 0;
    virtual void Error(const SAXParseException_t& exception) = 0;
    virtual void FatalError(const SAXParseException_t& exception) = 0;
};

}  // namespace QxMubXml::SAX
