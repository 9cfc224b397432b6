#pragma once
// An element of a SOAP message that writes itself and reads itself back
// from the parser's events. The virtual operations keep this order:
// AddNamespace, AddAttribute, GetCharacters, the three WriteTo,
// WriteOpenTagTo, WriteContentTo, WriteCloseTagTo, StartElement,
// Characters, EndElement, SetTypeAttribute, GetTypeAttribute,
// ContentSizeHint.
//
// Writing emits the open tag (namespaces, attributes, the xsi:type when
// SetTypeAttribute was called), WriteContentTo, the close tag. Reading:
// the reader offers each argument element to StartElement; the element
// answers the element that takes the following events (itself or another
// one) or null to decline, and a declined element is skipped with all it
// holds. Characters reach the element that took the innermost open
// element; EndElement closes what StartElement took. By default an
// element takes an element of its own name and collects its text, which
// GetCharacters answers.
//
// Elements are created and destroyed as complete objects (locals of one
// call), never through a pointer to this base, whose destructor is not
// virtual.

#include <QxMub/String_t.h>

#include <cstddef>
#include <iosfwd>
#include <utility>
#include <vector>

namespace QxMubXml { class XmlWriter_t; }

namespace QxTlkSoap {

class SOAPElement {
public:
    SOAPElement(const SOAPElement&) = delete;
    SOAPElement& operator=(const SOAPElement&) = delete;

    const QxMubStr::String_t& GetName() const { return m_name; }

    virtual void AddNamespace(const QxMubStr::String_t& prefix, const QxMubStr::String_t& uri);
    virtual void AddAttribute(const QxMubStr::String_t& name, const QxMubStr::String_t& value);
    // The text collected since the last StartElement that took this
    // element's own name; null before any.
    virtual const QxMubStr::String_t& GetCharacters() const;

    virtual void WriteTo(QxMubXml::XmlWriter_t& writer) const;
    // The element alone as a document, for diagnostics and tests; encoding
    // must be "UTF-8"; indent puts each element on its own line.
    virtual void WriteTo(std::ostream& out, const QxMubStr::String_t& encoding, bool indent) const;
    // typeAttribute false leaves the xsi:type out even when it is set.
    virtual void WriteTo(QxMubXml::XmlWriter_t& writer, bool typeAttribute) const;
    virtual void WriteOpenTagTo(QxMubXml::XmlWriter_t& writer) const;
    virtual void WriteContentTo(QxMubXml::XmlWriter_t& writer) const;
    virtual void WriteCloseTagTo(QxMubXml::XmlWriter_t& writer) const;

    virtual SOAPElement* StartElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                                      const QxMubStr::String_t& nsUri);
    // The length characters (UTF-8 code units) of text that begin at start.
    virtual void Characters(const QxMubStr::String_t& text, std::size_t start, std::size_t length);
    virtual void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                            const QxMubStr::String_t& nsUri);

    // Writes xsi:type with the element's type ("xsd:int", ...) from now on.
    virtual void SetTypeAttribute();
    // The xsi:type written; null until SetTypeAttribute.
    virtual const QxMubStr::String_t& GetTypeAttribute() const;

    // About how many bytes WriteContentTo writes, where that is known to be
    // large (a message reserves room for it once); 0 by default.
    virtual std::size_t ContentSizeHint() const;

protected:
    SOAPElement(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName);
    ~SOAPElement();

private:
    void WriteOpenTag(QxMubXml::XmlWriter_t& writer, bool typeAttribute) const;

    QxMubStr::String_t m_name;
    QxMubStr::String_t m_typeName;
    QxMubStr::String_t m_typeAttribute;
    QxMubStr::String_t m_characters;
    bool m_collecting = false;
    std::vector<std::pair<QxMubStr::String_t, QxMubStr::String_t>> m_namespaces;
    std::vector<std::pair<QxMubStr::String_t, QxMubStr::String_t>> m_attributes;
};

}  // namespace QxTlkSoap
