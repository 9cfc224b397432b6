#include <QxConf/PolicyHeaderScan.h>

#include <QxConf/ConfException.h>
#include <QxConf/PolicyXmlHandler.h>
#include <QxConf/Report.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/Trace.h>

namespace QxConf {

using QxMubStr::String_t;

// Only the elements whose presence is checked or whose text is kept, and
// those that decide where the others are recognized.
enum class PolicyHeaderScan::Element : std::uint8_t {
    Unknown,
    Header,
    Policy,
    Ids,
    ContainerId,
    VersionId,
    PolicyName,
    PolicyVersion,
    Description,
    Status,
    Owner,
    Files,
    Data,
    FileName,
    Categories,
    Attributes,
    Attribute,
    AttributeName,
    PolicyType,
    TypeName,
    Certificate,
};

namespace {

using Element = PolicyHeaderScan::Element;

constexpr std::uint64_t Bit(Element element) { return std::uint64_t{1} << static_cast<unsigned>(element); }

// The end-of-document checks after "policy" (73) and "ids" (74), in the
// order of a read.
struct RequiredElement {
    Element element;
    unsigned number;
};

constexpr RequiredElement kRequired[] = {
    {Element::Policy, 73},       {Element::Ids, 74},          {Element::ContainerId, 75},
    {Element::PolicyName, 76},   {Element::Owner, 77},        {Element::PolicyVersion, 78},
    {Element::Description, 79},  {Element::Status, 80},       {Element::PolicyType, 81},
    {Element::TypeName, 82},     {Element::Certificate, 83},
};

void CheckNamespace(const String_t& uri) {
    if (uri.Str() == PolicyXmlHandler::NamespaceUri().Str()) return;
    const String_t& prefix = PolicyXmlHandler::NamespacePrefix();
    if (uri.Length() >= prefix.Length() && QxMubStr::Compare(uri, prefix, prefix.Length(), false) == 0) {
        TraceMessage(GetPolicyTrace(), 18, WarnMsg(85));
        return;
    }
    Raise<PolicyHeaderException>(GetPolicyTrace(), ErrorMsg(86) << uri << PolicyXmlHandler::NamespaceUri() << prefix,
                                 18);
}

}  // namespace

bool PolicyHeaderScan::Inside(Element element) const { return (m_inside & Bit(element)) != 0; }
bool PolicyHeaderScan::Seen(Element element) const { return (m_seen & Bit(element)) != 0; }
void PolicyHeaderScan::MarkSeen(Element element) { m_seen |= Bit(element); }

void PolicyHeaderScan::StartElement(const String_t& uri, const String_t& localName, const String_t& /*qName*/,
                                    const QxMubXml::SAX::Attributes_t& /*attributes*/) {
    m_text.clear();
    const Element element = Recognize(localName.Str());
    if (element == Element::Header) {
        m_namespacePending = true;
    } else if (element == Element::Attribute) {
        m_attributeName = String_t("");
    } else if (element == Element::Attributes || element == Element::Categories) {
        MarkSeen(element);
    }
    if (m_namespacePending) {
        m_namespacePending = false;
        CheckNamespace(uri);
    }
    m_open.push_back(element);
    if (element != Element::Unknown) m_inside |= Bit(element);
}

PolicyHeaderScan::Element PolicyHeaderScan::Recognize(const std::string& name) const {
    if (!Inside(Element::Header)) return name == "header" ? Element::Header : Element::Unknown;
    return Inside(Element::Policy) ? RecognizeInPolicy(name, Depth()) : RecognizeOutsidePolicy(name, Depth());
}

// The elements of a read that this scan does not keep are Unknown here:
// none of them holds an element that the scan keeps.
PolicyHeaderScan::Element PolicyHeaderScan::RecognizeInPolicy(const std::string& name, int depth) const {
    if (Inside(Element::Attributes)) {
        if (Inside(Element::Attribute))
            return depth == 4 && name == "name" ? Element::AttributeName : Element::Unknown;
        return depth == 3 && name == "attribute" ? Element::Attribute : Element::Unknown;
    }
    if (Inside(Element::Files)) {
        if (Inside(Element::Data)) return depth == 4 && name == "file_name" ? Element::FileName : Element::Unknown;
        return depth == 3 && name == "data" ? Element::Data : Element::Unknown;
    }
    if (Inside(Element::Ids)) {
        if (depth != 3) return Element::Unknown;
        if (name == "container_id") return Element::ContainerId;
        if (name == "version_id") return Element::VersionId;
        return Element::Unknown;
    }
    if (Inside(Element::Categories)) return Element::Unknown;
    if (depth != 2) return Element::Unknown;
    if (name == "ids") return Element::Ids;
    if (name == "name") return Element::PolicyName;
    if (name == "owner") return Element::Owner;
    if (name == "version") return Element::PolicyVersion;
    if (name == "description") return Element::Description;
    if (name == "status") return Element::Status;
    if (name == "files") return Element::Files;
    if (name == "attributes") return Element::Attributes;
    if (name == "categories") return Element::Categories;
    return Element::Unknown;
}

PolicyHeaderScan::Element PolicyHeaderScan::RecognizeOutsidePolicy(const std::string& name, int depth) const {
    if (Inside(Element::PolicyType)) return depth == 2 && name == "name" ? Element::TypeName : Element::Unknown;
    if (depth != 1) return Element::Unknown;
    if (name == "policy") return Element::Policy;
    if (name == "policytype") return Element::PolicyType;
    if (name == "certificate") return Element::Certificate;
    return Element::Unknown;
}

void PolicyHeaderScan::Characters(const char* chars, std::size_t start, std::size_t length) {
    m_text.append(chars + start, length);
}

void PolicyHeaderScan::EndElement(const String_t& /*uri*/, const String_t& /*localName*/,
                                  const String_t& /*qName*/) {
    Element element = Element::Unknown;
    if (!m_open.empty()) {
        element = m_open.back();
        m_open.pop_back();
    }
    if (element != Element::Unknown) m_inside &= ~Bit(element);
    EndOf(element);
    m_text.clear();
}

void PolicyHeaderScan::EndOf(Element element) {
    switch (element) {
        case Element::ContainerId:
            m_containerId = String_t(m_text).ToLower();
            MarkSeen(element);
            break;
        case Element::PolicyName:
            m_name = String_t(m_text);
            MarkSeen(element);
            break;
        case Element::FileName:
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
            MarkSeen(element);
            break;
        case Element::Unknown: case Element::Header: case Element::Files: case Element::Data:
        case Element::Categories: case Element::Attributes:
            break;
    }
}

void PolicyHeaderScan::EndDocument() {
    for (const RequiredElement& required : kRequired)
        if (!Seen(required.element))
            Raise<PolicyHeaderException>(GetPolicyTrace(), ErrorMsg(required.number), 18);
}

}  // namespace QxConf
