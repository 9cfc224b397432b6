/*
 * One named XML element that can write itself and be filled from parser events. Writing goes
 * through open tag, content and close tag, where WriteContentTo is the step that subclasses fill
 * in. Reading goes through StartElement, Characters and EndElement; the text gathered between them
 * can be had from GetCharacters until the next accepted start.
 */
#include <QxTlk/SOAPElement.h>

#include "StringOutputStream.h"

#include <QxMub/XmlWriter_t.h>

#include <ostream>

namespace QxTlkSoap {

namespace {

const QxMubStr::String_t kTypeAttributeName("xsi:type");

}  // namespace

SOAPElement::SOAPElement(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName)
    : m_name(name), m_typeName(typeName) {}

SOAPElement::~SOAPElement() = default;

void SOAPElement::AddNamespace(const QxMubStr::String_t& prefix, const QxMubStr::String_t& uri) {
    m_namespaces.emplace_back(prefix, uri);
}

void SOAPElement::AddAttribute(const QxMubStr::String_t& name, const QxMubStr::String_t& value) {
    m_attributes.emplace_back(name, value);
}

const QxMubStr::String_t& SOAPElement::GetCharacters() const { return m_characters; }

void SOAPElement::WriteTo(QxMubXml::XmlWriter_t& writer) const { WriteTo(writer, true); }

void SOAPElement::WriteTo(std::ostream& out, const QxMubStr::String_t& encoding, bool indent) const {
    std::string text;
    StringOutputStream stream(text);
    QxMubXml::XmlWriter_t writer(stream, QxMubXml::XmlWriter_t::Options_t()
                                             .Encoding(QxMubCodeset::Codeset_t(encoding))
                                             .Indent(indent ? 2 : 0));
    WriteTo(writer, true);
    writer.Close();
    // The text is built whole first, so a failure while writing leaves out untouched; Close has to
    // come before this line to complete the text.
    out << text;
}

void SOAPElement::WriteTo(QxMubXml::XmlWriter_t& writer, bool typeAttribute) const {
    WriteOpenTag(writer, typeAttribute);
    WriteContentTo(writer);
    WriteCloseTagTo(writer);
}

void SOAPElement::WriteOpenTagTo(QxMubXml::XmlWriter_t& writer) const { WriteOpenTag(writer, true); }

void SOAPElement::WriteOpenTag(QxMubXml::XmlWriter_t& writer, bool typeAttribute) const {
    writer.OpenTag(m_name);
    // Namespaces go ahead of the attributes, whose names may use the prefixes declared here.
    for (const auto& [prefix, uri] : m_namespaces) writer.Namespace(uri, prefix);
    // Left out while m_typeAttribute is null; SetTypeAttribute fills it from the type name.
    if (typeAttribute && !m_typeAttribute.IsNull()) writer.Attribute(kTypeAttributeName, m_typeAttribute);
    for (const auto& [name, value] : m_attributes) writer.Attribute(name, value);
}

void SOAPElement::WriteContentTo(QxMubXml::XmlWriter_t&) const {}

void SOAPElement::WriteCloseTagTo(QxMubXml::XmlWriter_t& writer) const { writer.CloseTag(); }

// Returning null tells the caller that this element does not take the name. Only the local name is
// compared, so a match holds under whatever prefix or namespace.
SOAPElement* SOAPElement::StartElement(const QxMubStr::String_t&, const QxMubStr::String_t& name,
                                       const QxMubStr::String_t&) {
    if (name != m_name) return nullptr;
    // Drops the text of an earlier read, and makes an element without text read as an empty
    // string.
    m_characters = QxMubStr::String_t("");
    m_collecting = true;
    return this;
}

void SOAPElement::Characters(const QxMubStr::String_t& text, std::size_t start, std::size_t length) {
    if (!m_collecting || start >= text.Length()) return;
    // Compares by subtraction, as start + length could overflow. Mid takes an end position, not a
    // length: for a text of 10, start 4 and length 20 lead to Mid(4, 10).
    const std::size_t end = length > text.Length() - start ? text.Length() : start + length;
    m_characters += start == 0 && end == text.Length() ? text : text.Mid(start, end);
}

void SOAPElement::EndElement(const QxMubStr::String_t&, const QxMubStr::String_t&, const QxMubStr::String_t&) {
    // Only stops the gathering; the characters stay, as subclasses read them right after this
    // call.
    m_collecting = false;
}

void SOAPElement::SetTypeAttribute() { m_typeAttribute = m_typeName; }

const QxMubStr::String_t& SOAPElement::GetTypeAttribute() const { return m_typeAttribute; }

std::size_t SOAPElement::ContentSizeHint() const { return 0; }

}  // namespace QxTlkSoap
