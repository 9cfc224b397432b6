/*
 * Holds what a selection asks for as a kind and one string. Kinds with two parts are packed as
 * "first=second", which the matcher in SelectionContainer splits again, so their parts go through
 * Check, which refuses an '='. Setters replace the earlier choice, except that a policy name and a
 * type name join into one kind. Where Check is used it runs before a member is changed, so a
 * refused argument leaves the selection as it was.
 */
#include <QxConf/SelectionImpl.h>

#include <QxConf/Report.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>

namespace QxConf {

using QxMubStr::String_t;

namespace {

void Check(const String_t& text) { SelectionContainer::CheckAttributeParameter(text); }

void TraceText(const char* label, const String_t& text) {
    Trace(GetPolicyTrace(), 25, [&] { return String_t(label) + ": '" + text + "'"; });
}

}  // namespace

void SelectionImpl::SetAll() {
    m_kind = SelectAll;
    m_value = String_t("");
}

// Lower-cased to agree with the cached container ids, which are compared exactly.
void SelectionImpl::SetPolicyId(const String_t& id) {
    m_kind = SelectPolicyId;
    m_value = id.ToLower();
}

// Joins with a type name set just before: after type "Queue" the value is "queue", and name
// "Orders" makes it "Orders=queue". After any other kind the name replaces what was there.
void SelectionImpl::SetPolicyName(const String_t& name) {
    Check(name);
    if (m_kind == SelectPolicyTypeName) {
        m_value = name + "=" + m_value.ToLower();
        m_kind = SelectNameAndTypeName;
    } else {
        m_value = name;
        m_kind = SelectPolicyName;
    }
}

// Mirrors SetPolicyName, so both orders of the two calls give the same "name=type" value. The type
// is lower-cased and the name keeps its case.
void SelectionImpl::SetPolicyTypeName(const String_t& typeName) {
    Check(typeName);
    if (m_kind == SelectPolicyName) {
        m_value = m_value + "=" + typeName.ToLower();
        m_kind = SelectNameAndTypeName;
    } else {
        m_value = typeName.ToLower();
        m_kind = SelectPolicyTypeName;
    }
}

// Taken without Check, as the owner alone is: the matcher compares such a value as a whole, so an
// '=' in it is not a separator.
void SelectionImpl::SetPolicyCategory(const String_t& category) {
    m_kind = SelectCategory;
    m_value = category;
}

void SelectionImpl::SetPolicyAttribute(const String_t& name) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Set policy attribute 'name'", __FILE__, __LINE__);
    TraceText("attribute name", name);
    Check(name);
    m_kind = SelectAttributeName;
    m_value = name;
}

void SelectionImpl::SetPolicyAttribute(const String_t& name, const String_t& value) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Set policy attribute 'name and value'", __FILE__,
                                 __LINE__);
    TraceText("attribute name", name);
    TraceText("attribute value", value);
    Check(name);
    Check(value);
    m_kind = SelectAttributeNameAndValue;
    m_value = name + "=" + value;
}

void SelectionImpl::SetPolicyOwner(const String_t& owner) {
    m_kind = SelectOwner;
    m_value = owner;
}

void SelectionImpl::SetPolicyOwnerAndName(const String_t& owner, const String_t& name) {
    Check(owner);
    Check(name);
    m_kind = SelectOwnerAndName;
    m_value = owner + "=" + name;
}

void SelectionImpl::SetPolicyNameAndTypeName(const String_t& name, const String_t& typeName) {
    Check(name);
    Check(typeName);
    m_kind = SelectNameAndTypeName;
    m_value = name + "=" + typeName.ToLower();
}

// Sets the kind alone and leaves m_value untouched, so the two have to be brought into agreement
// by the caller. A number outside the known range becomes SelectAll.
void SelectionImpl::SetKind(std::int32_t kind) {
    m_kind = (kind >= SelectPolicyId && kind <= SelectNameAndTypeName) ? static_cast<SelectionKind>(kind) : SelectAll;
}

// Two-part kinds are shown in their packed form, for example "Orders=queue" for a name with its
// type.
String_t SelectionImpl::ToString() const {
    switch (m_kind) {
        case SelectPolicyId: return "Policy selection: policy id '" + m_value + "'.";
        case SelectAll: return String_t("Policy selection: All policies.");
        default: break;
    }
    const char* kindText = "";
    switch (m_kind) {
        case SelectPolicyName: kindText = "policy name"; break;
        case SelectPolicyTypeName: kindText = "policy type name"; break;
        case SelectCategory: kindText = "policy category"; break;
        case SelectOwner: kindText = "policy owner"; break;
        case SelectOwnerAndName: kindText = "policy owner and name"; break;
        case SelectAttributeName: kindText = "policy attribute name"; break;
        case SelectAttributeNameAndValue: kindText = "policy attribute"; break;
        case SelectNameAndTypeName: kindText = "policy name and type"; break;
        default: break;
    }
    return String_t("Policy selection: '") + kindText + "': '" + m_value + "'.";
}

}  // namespace QxConf
