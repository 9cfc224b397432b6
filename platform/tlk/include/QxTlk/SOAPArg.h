#pragma once
// An argument of a remote call: one element in the method element (or in
// its answer). Classes that carry their own values derive from it and
// override WriteContentTo, StartElement, Characters and EndElement.

#include <QxTlk/SOAPElement.h>

#include <QxMub/XmlWriter_t.h>  // what argument classes write with

namespace QxTlkSoap {

class SOAPArg : public SOAPElement {
public:
    // A composite argument; its xsi:type is "xsd:anyType".
    explicit SOAPArg(const QxMubStr::String_t& name);

protected:
    SOAPArg(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName);
    ~SOAPArg();
};

}  // namespace QxTlkSoap
