/*
 * Takes the SAX events of a policy's XML and keeps the container id, the policy name and the data
 * file names, checking the header as it goes. The position object turns tag names into elements
 * and tracks the nesting. Text gathers in one buffer between tags and gets its meaning when the
 * element closes, in EndOf. EndDocument finally has the position check the elements marked as
 * seen.
 */
#include <QxConf/PolicyHeaderScan.h>

#include <QxConf/SelectionContainer.h>

namespace QxConf {

using QxMubStr::String_t;
using Element = PolicyXmlPosition::Element;

void PolicyHeaderScan::StartElement(const String_t& uri, const String_t& localName, const String_t& /*qName*/,
                                    const QxMubXml::SAX::Attributes_t& /*attributes*/) {
    // Text in front of a child tag is dropped, so an element's value is what follows the last tag
    // inside it.
    m_text.clear();
    const Element element = m_position.Recognize(localName);
    if (element == Element::Header) PolicyXmlPosition::CheckNamespace(uri);
    else if (element == Element::Attribute) m_attributeName = String_t("");
    m_position.Enter(element);
}

void PolicyHeaderScan::Characters(const char* chars, std::size_t start, std::size_t length) {
    // Appends, because a SAX parser may deliver one text in several calls.
    m_text.append(chars + start, length);
}

void PolicyHeaderScan::EndElement(const String_t& /*uri*/, const String_t& /*localName*/,
                                  const String_t& /*qName*/) {
    // EndOf reads m_text, so it has to run before the buffer is cleared.
    EndOf(m_position.Leave());
    m_text.clear();
}

void PolicyHeaderScan::EndOf(Element element) {
    switch (element) {
        case Element::ContainerId:
            // Kept in lower case, so ids differing only in case come out equal.
            m_containerId = String_t(m_text).ToLower();
            m_position.MarkSeen(element);
            break;
        case Element::PolicyName:
            m_name = String_t(m_text);
            m_position.MarkSeen(element);
            break;
        case Element::FileName:
            // Names are added in document order, duplicates included.
            m_dataFiles.emplace_back(m_text);
            break;
        case Element::AttributeName:
            m_attributeName = String_t(m_text);
            break;
        case Element::Attribute:
            // The check a header makes of every attribute it is given.
            SelectionContainer::CheckAttributeParameter(m_attributeName);
            break;
        case Element::Policy: case Element::Ids: case Element::PolicyType: case Element::VersionId:
        case Element::PolicyVersion: case Element::Description: case Element::Status: case Element::Owner:
        case Element::TypeName: case Element::Certificate:
            m_position.MarkSeen(element);
            break;
        // What a read keeps and the scan has no use for.
        case Element::Encoding: case Element::Checksum: case Element::Signature: case Element::Category:
        case Element::AttributeValue: case Element::TypeId: case Element::TypeVersion:
        case Element::Unknown: case Element::Header: case Element::Files: case Element::Data:
        case Element::Categories: case Element::Attributes:
            break;
    }
}

void PolicyHeaderScan::EndDocument() { m_position.CheckRequired(0); }

}  // namespace QxConf
