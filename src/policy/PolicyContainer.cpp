/*
 * Gives callers a handle on a policy container: each policy call goes through Impl() to the
 * PolicyContainerImpl behind m_impl, and its result comes straight back or wrapped in a
 * PolicyHeader. The handle itself stores nothing about the policies.
 */
#include <QxConf/PolicyContainer.h>

#include <QxConf/PolicyContainerImpl.h>

#include "HandleGuard.h"

namespace QxConf {

using QxMubStr::String_t;

PolicyContainer::PolicyContainer() : m_impl(new PolicyContainerImpl()) {}
PolicyContainer::PolicyContainer(PolicyContainerImpl* impl) : m_impl(impl) {}
PolicyContainer::PolicyContainer(const PolicyContainer& other) = default;
PolicyContainer& PolicyContainer::operator=(const PolicyContainer& other) = default;
PolicyContainer::~PolicyContainer() = default;

// Passes the raw pointer through HandleTarget with a label for the kind of handle. Though const,
// it returns a mutable implementation, which is why Enable, Disable and Remove can be const here
// and yet change the container.
PolicyContainerImpl& PolicyContainer::Impl() const { return HandleTarget(m_impl.Get(), "policy container"); }

int PolicyContainer::CheckPolicy() const { return Impl().CheckPolicy(); }
int PolicyContainer::CheckPolicy(const String_t& ids) const { return Impl().CheckPolicy(ids); }
// Unwraps the options, since the implementation works with their implementation type.
int PolicyContainer::CheckPolicy(const Options& options) const { return Impl().CheckPolicy(options.GetImpl()); }

void PolicyContainer::Enable(const String_t& ids) const { Impl().Enable(ids); }
void PolicyContainer::Disable(const String_t& ids) const { Impl().Disable(ids); }
void PolicyContainer::Remove(const String_t& ids) const { Impl().Remove(ids); }
void PolicyContainer::Enable(const String_t& name, const String_t& typeName) const { Impl().Enable(name, typeName); }
void PolicyContainer::Disable(const String_t& name, const String_t& typeName) const { Impl().Disable(name, typeName); }
void PolicyContainer::Remove(const String_t& name, const String_t& typeName) const { Impl().Remove(name, typeName); }

int PolicyContainer::GetCount() const { return Impl().GetCount(); }
PolicyHeader PolicyContainer::GetPolicyHeader(int index) const { return PolicyHeader(Impl().GetPolicyHeader(index)); }
PolicyHeader PolicyContainer::GetPolicyHeader(const String_t& id) const {
    return PolicyHeader(Impl().GetPolicyHeader(id));
}
PolicyHeader PolicyContainer::GetPolicyHeader(const String_t& name, const String_t& typeName) const {
    return PolicyHeader(Impl().GetPolicyHeader(name, typeName));
}

}  // namespace QxConf
