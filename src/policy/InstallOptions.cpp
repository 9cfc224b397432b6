/*
 * Forwards the install options a caller sets to an InstallOptionsImpl owned by the object, where
 * the values are kept. Setters return the object itself, so calls can be chained in one
 * expression. Copying an object copies the implementation behind it, so two objects do not share
 * settings.
 */
#include <QxConf/InstallOptions.h>

#include <QxConf/InstallOptionsImpl.h>

namespace QxConf {

using QxMubStr::String_t;

// The implementation exists from construction on, which is why the setters use m_impl without
// testing it.
InstallOptions::InstallOptions() : m_impl(std::make_unique<InstallOptionsImpl>()) {}
// Makes a new implementation from the other's values; copying the pointer instead would let a
// later setter on one object change both.
InstallOptions::InstallOptions(const InstallOptions& other)
    : m_impl(std::make_unique<InstallOptionsImpl>(*other.m_impl)) {}
InstallOptions& InstallOptions::operator=(const InstallOptions& other) {
    // Assigns the values into the implementation already owned, so no new one is allocated.
    if (this != &other) *m_impl = *other.m_impl;
    return *this;
}
// Defined here, where the included InstallOptionsImpl.h makes the type complete, as deleting the
// owned object requires.
InstallOptions::~InstallOptions() = default;

InstallOptions& InstallOptions::SetNotify(bool notify) { m_impl->SetNotify(notify); return *this; }
InstallOptions& InstallOptions::SetTargetID(const String_t& targetId) { m_impl->SetTargetID(targetId); return *this; }
InstallOptions& InstallOptions::SetEnabled() { m_impl->SetEnabled(); return *this; }
InstallOptions& InstallOptions::SetDisabled() { m_impl->SetDisabled(); return *this; }
InstallOptions& InstallOptions::ForceState() { m_impl->ForceState(); return *this; }
InstallOptions& InstallOptions::SetCheckVersion(bool check) { m_impl->SetCheckVersion(check); return *this; }
InstallOptions& InstallOptions::SetAddCategory(const String_t& category) { m_impl->SetAddCategory(category); return *this; }
InstallOptions& InstallOptions::SetRemoveCategory(const String_t& category) { m_impl->SetRemoveCategory(category); return *this; }
InstallOptions& InstallOptions::SetRemoveAllCategories(bool all) { m_impl->SetRemoveAllCategories(all); return *this; }
// The implementation checks the name before it stores the pair; the value goes in as given.
InstallOptions& InstallOptions::SetAddAttribute(const String_t& name, const String_t& value) {
    m_impl->SetAddAttribute(name, value);
    return *this;
}
// Here the implementation checks both the name and the value before it stores the pair.
InstallOptions& InstallOptions::SetRemoveAttribute(const String_t& name, const String_t& value) {
    m_impl->SetRemoveAttribute(name, value);
    return *this;
}
InstallOptions& InstallOptions::SetRemoveAllAttributes(bool all) { m_impl->SetRemoveAllAttributes(all); return *this; }
InstallOptions& InstallOptions::SetOwner(const String_t& owner) { m_impl->SetOwner(owner); return *this; }
InstallOptions& InstallOptions::RemoveOwner() { m_impl->RemoveOwner(); return *this; }
InstallOptions& InstallOptions::SetForceAll(bool force) { m_impl->SetForceAll(force); return *this; }
InstallOptions& InstallOptions::SetForceOwner(bool force) { m_impl->SetForceOwner(force); return *this; }
InstallOptions& InstallOptions::SetForceCat(bool force) { m_impl->SetForceCat(force); return *this; }
InstallOptions& InstallOptions::SetForceAttr(bool force) { m_impl->SetForceAttr(force); return *this; }
InstallOptions& InstallOptions::SetCloseConnection(bool close) { m_impl->SetCloseConnection(close); return *this; }

}  // namespace QxConf
