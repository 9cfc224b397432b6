#pragma once
// The record behind a Selection: which policies an operation applies to, as
// a kind and the text that kind needs. The cluster monitor and the install
// build selections on it directly; the SOAP argument reads and writes kind
// and value as they travel.
//
//   kind                        value
//   0 policy id                 the container id, lower-cased
//   1 policy name               the name as given ("type:name" is read too)
//   2 policy type name          the type name, lower-cased
//   3 category                  the category as given
//   4 owner                     the owner as given
//   5 owner and name            owner "=" name
//   6 attribute name            the attribute name
//   7 attribute name and value  name "=" value
//   8 all policies              "" (ignored)
//   9 name and type name        name "=" type name lower-cased
//
// A name and a type name set one after the other, in either order, combine
// into kind 9. Names, type names, owners of kind 5 and attribute parts are
// checked with SelectionContainer::CheckAttributeParameter (catalog 70, 71)
// before anything changes.

#include <QxMub/String_t.h>

#include <cstdint>

namespace QxConf {

enum SelectionKind : std::int32_t {
    SelectPolicyId = 0,
    SelectPolicyName = 1,
    SelectPolicyTypeName = 2,
    SelectCategory = 3,
    SelectOwner = 4,
    SelectOwnerAndName = 5,
    SelectAttributeName = 6,
    SelectAttributeNameAndValue = 7,
    SelectAll = 8,
    SelectNameAndTypeName = 9,
};

class SelectionImpl {
public:
    SelectionImpl() = default;  // all policies

    void SetAll();
    void SetPolicyId(const QxMubStr::String_t& id);
    void SetPolicyName(const QxMubStr::String_t& name);
    void SetPolicyTypeName(const QxMubStr::String_t& typeName);
    void SetPolicyCategory(const QxMubStr::String_t& category);
    void SetPolicyAttribute(const QxMubStr::String_t& name);
    void SetPolicyAttribute(const QxMubStr::String_t& name, const QxMubStr::String_t& value);
    void SetPolicyOwner(const QxMubStr::String_t& owner);
    void SetPolicyOwnerAndName(const QxMubStr::String_t& owner, const QxMubStr::String_t& name);
    void SetPolicyNameAndTypeName(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName);

    // For the SOAP argument: 0 to 7 and 9 are stored as given, any other
    // number stores 8 (all policies). The value is stored unchecked.
    void SetKind(std::int32_t kind);
    void SetValue(const QxMubStr::String_t& value) { m_value = value; }

    SelectionKind GetKind() const { return m_kind; }
    QxMubStr::String_t GetValue() const { return m_value; }
    // The value without a copy, for selection resolution.
    const QxMubStr::String_t& Value() const { return m_value; }

    // "Policy selection: ..." for traces.
    QxMubStr::String_t ToString() const;

private:
    SelectionKind m_kind = SelectAll;
    QxMubStr::String_t m_value = QxMubStr::String_t("");
};

}  // namespace QxConf
