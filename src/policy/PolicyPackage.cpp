/*
 * Forwards calls on a policy package handle to the PolicyPackageImpl behind it, and holds no
 * package logic itself. Constness covers the handle alone: AddPolicy and Clear change the package
 * even through a const PolicyPackage.
 */
#include <QxConf/PolicyPackage.h>

#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/PolicyPackageImpl.h>

#include "HandleGuard.h"

namespace QxConf {

using QxMubStr::String_t;

PolicyPackage::PolicyPackage() : m_impl(new PolicyPackageImpl()) {}
PolicyPackage::PolicyPackage(const QxTlkMsg::Messenger& messenger) : m_impl(new PolicyPackageImpl(messenger)) {}
PolicyPackage::PolicyPackage(PolicyPackageImpl* impl) : m_impl(impl) {}
PolicyPackage::PolicyPackage(const PolicyPackage& other) = default;
PolicyPackage& PolicyPackage::operator=(const PolicyPackage& other) = default;
PolicyPackage::~PolicyPackage() = default;

PolicyPackageImpl& PolicyPackage::Impl() const { return HandleTarget(m_impl.Get(), "policy package"); }

QxTlkMsg::Messenger PolicyPackage::GetTlkMessenger() const { return Impl().GetTlkMessenger(); }
void PolicyPackage::AddPolicy(const QxMubIo::File_t& headerFile) const { Impl().AddPolicy(headerFile); }
void PolicyPackage::AddPolicies(const std::vector<QxMubIo::File_t>& headerFiles) const {
    Impl().AddPolicies(headerFiles);
}
void PolicyPackage::Install(const String_t& host) const { Install(host, InstallOptions()); }
// At least one policy must have been added, or the implementation raises a state error. Once an
// install has packed the bytes, even if sending them then fails, adding is refused until Clear.
void PolicyPackage::Install(const String_t& host, const InstallOptions& options) const {
    Impl().Install(host, options.GetImpl());
}
void PolicyPackage::Clear() const { Impl().Clear(); }
bool PolicyPackage::IsInit() const { return Impl().IsInit(); }

}  // namespace QxConf
