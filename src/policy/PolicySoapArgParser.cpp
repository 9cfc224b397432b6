/*
 * Gives SOAP argument parsers their common handling of elements: entering the argument's own
 * element, collecting the text of known children and stepping over unknown ones. StartEvent clears
 * the text, the Take and Skip methods set the state for the tag, and EndEvent tells whether the
 * closing tag was an unknown one's.
 */
#include <QxConf/PolicySoapArgParser.h>

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

namespace QxConf {

using QxMubStr::String_t;

PolicySoapArgParser::PolicySoapArgParser(const String_t& name, const Texts& texts) : SOAPArg(name), m_texts(texts) {}

PolicySoapArgParser::~PolicySoapArgParser() = default;

void PolicySoapArgParser::Characters(const String_t& text, std::size_t start, std::size_t length) {
    if (start >= text.Length()) return;
    // Compared by subtraction so that start + length cannot overflow: with 10 characters, start 4
    // and length 100, the end is 10.
    const std::size_t end = length > text.Length() - start ? text.Length() : start + length;
    const String_t part = start == 0 && end == text.Length() ? text : text.Mid(start, end);
    if (m_collect) {
        // Appended, as a parser may deliver one element's text in several calls.
        m_collected += part;
    } else {
        Trace(GetPolicyTrace(), 25, [&] { return "Ignoring Characters:'" + part + "'"; });
    }
}

void PolicySoapArgParser::StartEvent() {
    m_collected = String_t("");
    m_collect = false;
}

QxTlkSoap::SOAPElement* PolicySoapArgParser::TakeOwnElement(const String_t& prefix, const String_t& name,
                                                           const String_t& nsUri) {
    // Null means the element is not this argument's; no state has changed.
    if (name != GetName()) return nullptr;
    SOAPArg::StartElement(prefix, name, nsUri);
    m_ownPrefix = prefix;
    m_ownNsUri = nsUri;
    m_state = kInside;
    return this;
}

QxTlkSoap::SOAPElement* PolicySoapArgParser::TakeChild(int state, bool restart) {
    m_state = state;
    m_collect = true;
    if (restart) RestartBaseCollection();
    return this;
}

QxTlkSoap::SOAPElement* PolicySoapArgParser::SkipChild(const String_t& name) {
    // Counts nesting: an unknown element inside another takes the depth to 2, and two end tags
    // bring it back to 0.
    ++m_unknownDepth;
    Trace(GetPolicyTrace(), 26, [&] { return m_texts.unknownTag + name + m_texts.unknownTagEnd; });
    RestartBaseCollection();
    return this;
}

bool PolicySoapArgParser::EndEvent() {
    m_collect = false;
    if (m_unknownDepth == 0) return false;
    --m_unknownDepth;
    Trace(GetPolicyTrace(), 26, [&] { return " Ignored characters: '" + m_collected + m_texts.ignoredEnd; });
    return true;
}

void PolicySoapArgParser::LeaveOwnElement(const String_t& prefix, const String_t& name, const String_t& nsUri) {
    SOAPArg::EndElement(prefix, name, nsUri);
    m_state = kOutside;
}

void PolicySoapArgParser::WriteChild(QxMubXml::XmlWriter_t& writer, const String_t& name, const String_t& text) {
    writer.OpenTag(name);
    writer.Data(text);
    writer.CloseTag();
}

// Needs the prefix and namespace saved by TakeOwnElement. Only the base class sees the element end
// and start again; m_state stays.
void PolicySoapArgParser::RestartBaseCollection() {
    SOAPArg::EndElement(m_ownPrefix, GetName(), m_ownNsUri);
    SOAPArg::StartElement(m_ownPrefix, GetName(), m_ownNsUri);
}

}  // namespace QxConf
