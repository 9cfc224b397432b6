/*
 * Forwards questions about a policy attribute to the PolicyAttributeImpl behind it. Both getters
 * go through Impl, so HandleTarget gets the pointer, with a label for the kind of object, before
 * it is used; new getters should do the same.
 */
#include <QxConf/PolicyAttribute.h>

#include <QxConf/PolicyAttributeImpl.h>

#include "HandleGuard.h"

namespace QxConf {

PolicyAttribute::PolicyAttribute() : m_impl(new PolicyAttributeImpl()) {}
PolicyAttribute::PolicyAttribute(PolicyAttributeImpl* impl) : m_impl(impl) {}
PolicyAttribute::PolicyAttribute(const PolicyAttribute& other) = default;
PolicyAttribute& PolicyAttribute::operator=(const PolicyAttribute& other) = default;
PolicyAttribute::~PolicyAttribute() = default;

PolicyAttributeImpl& PolicyAttribute::Impl() const { return HandleTarget(m_impl.Get(), "policy attribute"); }

QxMubStr::String_t PolicyAttribute::GetName() const { return Impl().GetName(); }
QxMubStr::String_t PolicyAttribute::GetValue() const { return Impl().GetValue(); }

}  // namespace QxConf
