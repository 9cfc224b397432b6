/*
 * Writes the policy headers of a container as SOAP elements and rebuilds a container from the
 * events of an XML reader. Reading is a state machine: StartElement chooses a state for each
 * element it takes, and EndElement acts on that state and returns to the parent's. The end of a
 * policy_container_id creates the current header, the fields after it fill that header, and the
 * end of the policyheader adds it to m_parsed, which GetPolicyContainer hands out. The id must
 * therefore come before the other fields, and the writer keeps that order. One table of plain
 * fields serves both directions.
 */
#include <QxConf/PolicyContainerSoapArg.h>

#include <QxConf/Exceptions.h>
#include <QxConf/Report.h>
#include <QxConf/SoapArgLimits.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/NumToStr.h>

namespace QxConf {

using QxMubStr::String_t;

namespace {

// States below the inside state of the argument element.
enum State {
    // These values share State() with kOutside and kInside and appear in the same switches, so
    // they must differ from both.
    kHeader = 2,   // in a "policyheader"
    kCategories,   // in its "policy_categories"
    kAttribute,    // in its "policy_attribute"
    kContainerId,  // the leaves from here on
    kStatus,
    kName,
    kVersion,
    kDescription,
    kOwner,
    kTypeName,
    kTypeVersion,
    kTypeId,
    kCategory,
    kAttributeName,
    kAttributeValue,
};

const String_t kHeaderName("policyheader");
const String_t kContainerIdName("policy_container_id");
const String_t kCategoriesName("policy_categories");
const String_t kCategoryName("policy_category");
const String_t kAttributeGroupName("policy_attribute");
const String_t kAttributeNameName("policy_attributename");
const String_t kAttributeValueName("policy_attributevalue");

// The plain text fields of a header, in the order they are written.
struct Field {
    State state;
    String_t name;
    String_t (PolicyHeaderImpl::*get)() const;
    void (PolicyHeaderImpl::*set)(const String_t&);
};

// Besides its State value, a new plain text field needs only a row here: WriteHeader, StartChild
// and EndChild all go through this table.
const Field kFields[] = {
    {kStatus, "policy_status", &PolicyHeaderImpl::GetStatus, &PolicyHeaderImpl::SetStatus},
    {kName, "policy_name", &PolicyHeaderImpl::GetName, &PolicyHeaderImpl::SetName},
    {kVersion, "policy_version", &PolicyHeaderImpl::GetVersion, &PolicyHeaderImpl::SetVersion},
    {kDescription, "policy_description", &PolicyHeaderImpl::GetDescription, &PolicyHeaderImpl::SetDescription},
    {kOwner, "policy_owner", &PolicyHeaderImpl::GetOwner, &PolicyHeaderImpl::SetOwner},
    {kTypeName, "policy_type_name", &PolicyHeaderImpl::GetTypeName, &PolicyHeaderImpl::SetTypeName},
    {kTypeVersion, "policy_type_version", &PolicyHeaderImpl::GetTypeVersion, &PolicyHeaderImpl::SetTypeVersion},
    {kTypeId, "policy_type_id", &PolicyHeaderImpl::GetTypeId, &PolicyHeaderImpl::SetTypeId},
};

// Null for a name without a row, which includes the container id and the two groups; StartChild
// tests for those itself.
const Field* FieldNamed(const String_t& name) {
    for (const Field& field : kFields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

const Field* FieldOfState(int state) {
    for (const Field& field : kFields) {
        if (field.state == state) return &field;
    }
    return nullptr;
}

// The state a leaf returns to at its end.
int ParentOf(int leaf) {
    switch (leaf) {
    case kCategory: return kCategories;
    case kAttributeName:
    case kAttributeValue: return kAttribute;
    // The container id and the plain fields sit directly in the header. A new leaf inside a group
    // needs a case of its own above, or its end would leave the group too early.
    default: return kHeader;
    }
}

void WriteHeader(QxMubXml::XmlWriter_t& writer, const PolicyHeaderImpl& header) {
    writer.OpenTag(kHeaderName);
    // The id goes first because EndChild creates the header from it and ignores fields that arrive
    // earlier.
    PolicySoapArgParser::WriteChild(writer, kContainerIdName, header.GetContainerId());
    for (const Field& field : kFields) PolicySoapArgParser::WriteChild(writer, field.name, (header.*field.get)());
    // A group without entries is left out entirely instead of being written as an empty element.
    if (header.GetCategoryCount() > 0) {
        writer.OpenTag(kCategoriesName);
        for (int i = 0; i < header.GetCategoryCount(); ++i) {
            PolicySoapArgParser::WriteChild(writer, kCategoryName, header.GetCategory(i));
        }
        writer.CloseTag();
    }
    if (header.GetAttributesCount() > 0) {
        writer.OpenTag(kAttributeGroupName);
        for (int i = 0; i < header.GetAttributesCount(); ++i) {
            // Name and value are siblings with no element around the pair, so their order alone
            // ties them together: the reader joins a value to the last name it saw.
            PolicySoapArgParser::WriteChild(writer, kAttributeNameName, header.GetAttributeName(i));
            PolicySoapArgParser::WriteChild(writer, kAttributeValueName, header.GetAttributeValue(i));
        }
        writer.CloseTag();
    }
    writer.CloseTag();
}

}  // namespace

PolicyContainerSoapArg::PolicyContainerSoapArg(const String_t& name)
    : PolicySoapArgParser(name,
                          Texts{" PolicyContainer SOAP: Ignoring unknown tag: '", "'.", "' for policy list SOAP."}) {}

PolicyContainerSoapArg::~PolicyContainerSoapArg() = default;

PolicyContainer PolicyContainerSoapArg::GetPolicyContainer() const {
    // m_parsed is set once the argument element has started, so the error means that element was
    // not seen. An argument without headers gives an empty container instead.
    if (!m_parsed) Raise<PolicyNotFoundError>(GetPolicyTrace(), ErrorMsg(153));
    return PolicyContainer(m_parsed.Get());
}

void PolicyContainerSoapArg::WriteContentTo(QxMubXml::XmlWriter_t& writer) const {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Write PolicyContainer SoapArg", __FILE__, __LINE__);
    const PolicyContainerImpl* container = m_container.GetImpl();
    if (container == nullptr) return;
    // In index order, walked once.
    for (auto it = container->begin(); it != container->end(); ++it) {
        Trace(GetPolicyTrace(), 25, [&] { return "Send policy uuid: '" + it.ContainerId() + "'"; });
        WriteHeader(writer, **it);
    }
}

QxTlkSoap::SOAPElement* PolicyContainerSoapArg::StartElement(const String_t& prefix, const String_t& name,
                                                             const String_t& nsUri) {
    StartEvent();
    switch (State()) {
    case kOutside: {
        QxTlkSoap::SOAPElement* taken = TakeOwnElement(prefix, name, nsUri);
        // A fresh container for each argument element taken, so headers from an earlier one do not
        // mix with the new ones.
        if (taken != nullptr) m_parsed.Reset(new PolicyContainerImpl());
        return taken;
    }
    case kInside:
        // Only headers live directly in the argument; anything else is
        // left to the reader to skip.
        if (name != kHeaderName) return nullptr;
        return TakeChild(kHeader, false);
    default:
        // Within a skipped element even a known name is skipped, so its content cannot reach the
        // current header.
        if (Skipping()) return SkipChild(name);
        return StartChild(name);
    }
}

QxTlkSoap::SOAPElement* PolicyContainerSoapArg::StartChild(const String_t& name) {
    if (name == kContainerIdName) return TakeChild(kContainerId);
    switch (State()) {
    case kHeader:
        if (name == kCategoriesName) return TakeChild(kCategories);
        if (name == kAttributeGroupName) return TakeChild(kAttribute);
        if (const Field* field = FieldNamed(name)) return TakeChild(field->state);
        break;
    case kCategories:
        if (name == kCategoryName) return TakeChild(kCategory);
        break;
    case kAttribute:
        if (name == kAttributeNameName) return TakeChild(kAttributeName);
        if (name == kAttributeValueName) return TakeChild(kAttributeValue);
        break;
    default: break;
    }
    // A known name in the wrong place ends up here as well, such as a policy_category directly in
    // a policyheader.
    return SkipChild(name);
}

void PolicyContainerSoapArg::EndElement(const String_t& prefix, const String_t& name, const String_t& nsUri) {
    if (EndEvent()) return;
    switch (State()) {
    case kOutside:
    case kInside: LeaveOwnElement(prefix, name, nsUri); break;
    case kHeader:
        EndHeader();
        SetState(kInside);
        break;
    case kCategories:
    // Nothing is left to store at the end of a group, since its entries went into the header as
    // each leaf ended.
    case kAttribute: SetState(kHeader); break;
    default: EndChild(Collected()); break;
    }
}

void PolicyContainerSoapArg::EndChild(const String_t& text) {
    // The leaf state is kept for the choices below while State() moves to the parent at once, so
    // the early returns cannot leave the parser in the leaf.
    const int state = State();
    SetState(ParentOf(state));
    if (state == kContainerId) {
        m_header.Reset(new PolicyHeaderImpl());
        m_header->SetContainerId(text);
        // The entry count belongs to one header, so it starts again with each new id.
        m_headerEntries = 0;
        return;
    }
    if (!m_header) {
        // A sender writes the id first; a field without one has no header
        // to go into.
        Trace(GetPolicyTrace(), 26,
              [&] { return "Ignoring a policy header field before its policy_container_id: '" + text + "'"; });
        return;
    }
    switch (state) {
    case kCategory:
        // Checked before storing, so an entry that the limit check refuses does not get into the
        // header.
        CountHeaderEntry();
        m_header->SetCategory(text);
        break;
    case kAttributeName:
        // Held until the value arrives: the name "color" followed by the value "red" ends in
        // SetAttribute("color", "red"). A name alone is not counted as an entry.
        m_attributeName = text;
        Trace(GetPolicyTrace(), 25, [&] { return "Set Attribute Name: '" + m_attributeName + "'"; });
        break;
    case kAttributeValue:
        Trace(GetPolicyTrace(), 25, [&] { return "Set Attribute Value: '" + text + "'"; });
        CountHeaderEntry();
        m_header->SetAttribute(m_attributeName, text);
        Trace(GetPolicyTrace(), 25, [&] {
            return "Number of Attributes count: '" + QxMubStr::NumToStr(m_header->GetAttributesCount()) + "'";
        });
        break;
    default:
        if (const Field* field = FieldOfState(state)) ((*m_header).*field->set)(text);
        break;
    }
}

// Categories and attribute values share one count: after three categories and two attributes, the
// next entry of either sort is checked as number 6. The count grows only once the check has
// passed.
void PolicyContainerSoapArg::CountHeaderEntry() {
    CheckSoapArgEntries(GetName(), m_headerEntries + 1, kMaxSoapHeaderEntries);
    ++m_headerEntries;
}

// A policyheader that had no container id has no m_header, so it is traced and adds nothing to the
// container.
void PolicyContainerSoapArg::EndHeader() {
    if (m_header) {
        Trace(GetPolicyTrace(), 1, [] { return String_t("Adding m_HeaderImpl"); });
        m_parsed->Add(m_header.Get());
    } else {
        Trace(GetPolicyTrace(), 2, [] { return String_t("No header attributes found"); });
    }
    // Without this, fields of the next policyheader that come before its id would change the
    // header just added; now EndChild ignores them.
    m_header.Reset();
}

}  // namespace QxConf
