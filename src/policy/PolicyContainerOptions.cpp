/*
 * Records which policies a caller wants as a kind and a value in an OptionsImpl that each Options
 * object owns alone; the setters can be const because they change only what the pointer refers to.
 */
#include <QxConf/PolicyContainer.h>

namespace QxConf {

using QxMubStr::String_t;

PolicyContainer::Options::Options() : m_impl(std::make_unique<OptionsImpl>()) {}
PolicyContainer::Options::Options(const Options& other) : m_impl(std::make_unique<OptionsImpl>(*other.m_impl)) {}
PolicyContainer::Options& PolicyContainer::Options::operator=(const Options& other) {
    if (this != &other) *m_impl = *other.m_impl;
    return *this;
}
PolicyContainer::Options::~Options() = default;

void PolicyContainer::Options::SetAllPolicies() const { m_impl->SetKind(AllPolicies); }

void PolicyContainer::Options::SetPolicyId(const String_t& id) const {
    m_impl->SetKind(PolicyId);
    m_impl->SetValue(id.ToLower());
}

void PolicyContainer::Options::SetPolicyTypeName(const String_t& typeName) const {
    m_impl->SetKind(PolicyTypeName);
    m_impl->SetValue(typeName.ToLower());
}

void PolicyContainer::Options::SetPolicyNameAndTypeName(const String_t& nameAndTypeName) const {
    m_impl->SetKind(PolicyNameAndType);
    // Only the type after the first "=" is lowered, as names are compared exactly: "Web=QxType"
    // becomes "Web=qxtype". Without "=" the text is stored unchanged.
    const std::size_t eq = nameAndTypeName.Find('=');
    if (eq == String_t::npos)
        m_impl->SetValue(nameAndTypeName);
    else
        m_impl->SetValue(nameAndTypeName.Mid(0, eq + 1) + nameAndTypeName.Mid(eq + 1).ToLower());
}

}  // namespace QxConf
