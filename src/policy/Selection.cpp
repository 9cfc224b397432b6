/*
 * Gives callers a selection whose representation stays hidden: each setter hands its arguments to
 * the SelectionImpl the object owns and returns the selection itself, so calls can be chained. A
 * setter replaces the earlier choice, except that a policy name and a type name set one after the
 * other are joined, in either order.
 */
#include <QxConf/Selection.h>

#include <QxConf/SelectionImpl.h>

namespace QxConf {

using QxMubStr::String_t;

Selection::Selection() : m_impl(std::make_unique<SelectionImpl>()) {}
// Copies the SelectionImpl and not the pointer, so a later setter on one selection leaves the
// other unchanged.
Selection::Selection(const Selection& other) : m_impl(std::make_unique<SelectionImpl>(*other.m_impl)) {}
Selection& Selection::operator=(const Selection& other) {
    *m_impl = *other.m_impl;
    return *this;
}
// Defined here because std::unique_ptr needs the complete SelectionImpl to delete it.
Selection::~Selection() = default;

Selection& Selection::SetAll() {
    m_impl->SetAll();
    return *this;
}
Selection& Selection::SetPolicyId(const String_t& id) {
    m_impl->SetPolicyId(id);
    return *this;
}
Selection& Selection::SetPolicyName(const String_t& name) {
    m_impl->SetPolicyName(name);
    return *this;
}
Selection& Selection::SetPolicyTypeName(const String_t& typeName) {
    m_impl->SetPolicyTypeName(typeName);
    return *this;
}
Selection& Selection::SetPolicyCategory(const String_t& category) {
    m_impl->SetPolicyCategory(category);
    return *this;
}
Selection& Selection::SetPolicyAttribute(const String_t& name) {
    m_impl->SetPolicyAttribute(name);
    return *this;
}
Selection& Selection::SetPolicyAttribute(const String_t& name, const String_t& value) {
    m_impl->SetPolicyAttribute(name, value);
    return *this;
}
Selection& Selection::SetPolicyOwner(const String_t& owner) {
    m_impl->SetPolicyOwner(owner);
    return *this;
}
Selection& Selection::SetPolicyOwnerAndName(const String_t& owner, const String_t& name) {
    m_impl->SetPolicyOwnerAndName(owner, name);
    return *this;
}
Selection& Selection::SetPolicyNameAndTypeName(const String_t& name, const String_t& typeName) {
    m_impl->SetPolicyNameAndTypeName(name, typeName);
    return *this;
}

}  // namespace QxConf
