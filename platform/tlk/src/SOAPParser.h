#pragma once
// Runs the platform's SAX parser over one whole message and hands its
// events to a handler, with the element depth, under the limits that hold
// for anything from the network: no document type (so no entity
// declarations and no external entities), a nesting depth, an element
// count, a text size and a name size. Each contiguous text run arrives as one Text
// call. Any violation, and any parse error, raises SOAPException_t; an
// exception of the handler stops the parse and passes unchanged.

#include <QxMub/String_t.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace QxTlkSoap {

struct XmlLimits {
    std::size_t maxDepth = 64;
    std::size_t maxElements = 1000000;
    std::size_t maxText = 0;  // per text run or attribute value; 0: only the message's size bounds it
    std::size_t maxName = 1024;  // per element or attribute name, namespace URI included
};

struct XmlName {
    QxMubStr::String_t prefix;
    QxMubStr::String_t local;
    QxMubStr::String_t nsUri;
};

class SOAPParser {
public:
    class Handler {
    public:
        virtual void Start(const XmlName& name, std::size_t depth) = 0;  // depth 1 is the root
        virtual void Text(std::string_view text, std::size_t depth) = 0;
        virtual void End(const XmlName& name, std::size_t depth) = 0;

    protected:
        ~Handler() = default;
    };

    explicit SOAPParser(const XmlLimits& limits) : m_limits(limits) {}

    void Parse(std::string_view document, Handler& handler) const;

private:
    XmlLimits m_limits;
};

}  // namespace QxTlkSoap
