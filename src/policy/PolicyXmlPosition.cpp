/*
 * Tracks where a SAX parse stands in a policy header and decides which element names mean
 * something at that place. Recognize is a pure lookup from the open elements and the depth; Enter
 * then pushes its result and Leave pops it, so the two must be called in pairs. Which elements
 * were seen is kept apart from which are open, and CheckRequired judges the seen ones once the
 * header has been read. Clear makes the object ready for another document.
 */
#include <QxConf/PolicyXmlPosition.h>

#include <QxConf/ConfException.h>
#include <QxConf/PolicyXmlHandler.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <string>

namespace QxConf {

using QxMubStr::String_t;

namespace {

using Element = PolicyXmlPosition::Element;

// The checks after "policy" and "ids", in order: the element that must
// have been seen, its error and the RequiredMask bit that waives it.
struct RequiredElement {
    Element element;
    unsigned number;
    std::uint32_t waiver;
};

// The order decides which error is reported, because the first missing entry throws. If the
// container id and the owner are both missing, 75 is raised and 77 is not reached.
constexpr RequiredElement kRequired[] = {
    {Element::ContainerId, 75, PolicyXmlHandler::ContainerIdBit},
    {Element::PolicyName, 76, PolicyXmlHandler::PolicyNameBit},
    {Element::Owner, 77, PolicyXmlHandler::OwnerBit},
    {Element::PolicyVersion, 78, PolicyXmlHandler::PolicyVersionBit},
    {Element::Description, 79, PolicyXmlHandler::DescriptionBit},
    {Element::Status, 80, PolicyXmlHandler::StatusBit},
    {Element::PolicyType, 81, PolicyXmlHandler::PolicyTypeBit},
    {Element::TypeName, 82, PolicyXmlHandler::TypeNameBit},
    {Element::Certificate, 83, PolicyXmlHandler::CertificateBit},
};

// Being noreturn, it lets CheckRequired treat each failed test as the end of the check.
[[noreturn]] void RaiseInvalid(unsigned number) {
    Raise<PolicyHeaderException>(GetPolicyTrace(), ErrorMsg(number), 18);
}

}  // namespace

// There are three results: true for the exact namespace, a warning and false for another uri that
// begins with the known prefix, and an exception for anything else. Callers therefore see false
// only for the prefix case.
bool PolicyXmlPosition::CheckNamespace(const String_t& uri) {
    const String_t& expected = PolicyXmlHandler::NamespaceUri();
    if (uri.Str() == expected.Str()) return true;
    const String_t& prefix = PolicyXmlHandler::NamespacePrefix();
    // The length test comes first because a uri shorter than the prefix cannot begin with it; such
    // a uri, the empty one included, goes on to the error.
    if (uri.Length() >= prefix.Length() && QxMubStr::Compare(uri, prefix, prefix.Length(), false) == 0) {
        TraceMessage(GetPolicyTrace(), 18, WarnMsg(85));
        return false;
    }
    Raise<PolicyHeaderException>(GetPolicyTrace(), ErrorMsg(86) << uri << expected << prefix, 18);
}

Element PolicyXmlPosition::Recognize(const String_t& localName) const {
    const std::string& name = localName.Str();
    // Until a header is open no other name counts. A second header inside the first is Unknown,
    // since neither of the functions below knows that name.
    if (!Inside(Element::Header)) return name == "header" ? Element::Header : Element::Unknown;
    return Inside(Element::Policy) ? RecognizeInPolicy(name, Depth()) : RecognizeOutsidePolicy(name, Depth());
}

// The tests go by open container, because the same name has several meanings: "name" is
// AttributeName inside an attribute but PolicyName directly under policy. Bits of outer elements
// stay set while inner ones are open, so Attribute must be tested before Attributes alone decides,
// and likewise Data before Files.
Element PolicyXmlPosition::RecognizeInPolicy(const std::string& name, int depth) const {
    if (Inside(Element::Attributes)) {
        if (Inside(Element::Attribute)) {
            // Inside tells only that attribute is open somewhere above. The depth makes sure it is
            // the direct parent: header, policy, attributes and attribute make 4, while a "name"
            // below an unknown child of attribute is deeper and stays Unknown.
            if (depth != 4) return Element::Unknown;
            if (name == "name") return Element::AttributeName;
            if (name == "value") return Element::AttributeValue;
            return Element::Unknown;
        }
        return depth == 3 && name == "attribute" ? Element::Attribute : Element::Unknown;
    }
    if (Inside(Element::Files)) {
        if (Inside(Element::Data)) {
            if (depth != 4) return Element::Unknown;
            if (name == "file_name") return Element::FileName;
            if (name == "signature") return Element::Signature;
            if (name == "encoding") return Element::Encoding;
            if (name == "checksum") return Element::Checksum;
            return Element::Unknown;
        }
        return depth == 3 && name == "data" ? Element::Data : Element::Unknown;
    }
    if (Inside(Element::Ids)) {
        if (depth != 3) return Element::Unknown;
        if (name == "container_id") return Element::ContainerId;
        if (name == "version_id") return Element::VersionId;
        return Element::Unknown;
    }
    if (Inside(Element::Categories))
        return depth == 3 && name == "category" ? Element::Category : Element::Unknown;
    // None of the containers above is open here, yet a leaf such as owner may be; a "name" nested
    // in it has depth 3 and is not taken for the policy's name.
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

// Handles what lies beside policy under header. Only policytype has known children; anything
// inside certificate is deeper than 1 and so Unknown.
Element PolicyXmlPosition::RecognizeOutsidePolicy(const std::string& name, int depth) const {
    if (Inside(Element::PolicyType)) {
        if (depth != 2) return Element::Unknown;
        if (name == "name") return Element::TypeName;
        if (name == "container_id") return Element::TypeId;
        if (name == "version") return Element::TypeVersion;
        return Element::Unknown;
    }
    if (depth != 1) return Element::Unknown;
    if (name == "policy") return Element::Policy;
    if (name == "policytype") return Element::PolicyType;
    if (name == "certificate") return Element::Certificate;
    return Element::Unknown;
}

void PolicyXmlPosition::Enter(Element element) {
    // These two count as seen as soon as they open, even when empty. Enter sets no seen mark for
    // other elements.
    if (element == Element::Attributes || element == Element::Categories) MarkSeen(element);
    // Unknown elements are pushed too, so that Leave pops the element that really ends.
    m_open.push_back(element);
    if (element != Element::Unknown) m_inside |= Bit(element);
}

Element PolicyXmlPosition::Leave() {
    // A Leave without a matching Enter is harmless and reports Unknown.
    if (m_open.empty()) return Element::Unknown;
    const Element element = m_open.back();
    m_open.pop_back();
    // One bit per element is enough because Recognize does not return an element that is already
    // open, so no outer one can lose its mark here.
    if (element != Element::Unknown) m_inside &= ~Bit(element);
    return element;
}

// The policy and ids elements cannot be waived. For the rest, a set bit in waived skips the test:
// with OwnerBit set, a missing owner does not raise 77.
void PolicyXmlPosition::CheckRequired(std::uint32_t waived) const {
    if (!Seen(Element::Policy)) RaiseInvalid(73);
    if (!Seen(Element::Ids)) RaiseInvalid(74);
    for (const RequiredElement& required : kRequired)
        if ((waived & required.waiver) == 0 && !Seen(required.element)) RaiseInvalid(required.number);
}

void PolicyXmlPosition::Clear() {
    m_seen = 0;
    // This has to go together with the stack: a bit left here after the stack is emptied would
    // have no Leave to clear it.
    m_inside = 0;
    m_open.clear();
}

}  // namespace QxConf
