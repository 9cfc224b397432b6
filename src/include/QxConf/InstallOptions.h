#pragma once
// The choices that go with one policy or package install, filled with
// chained setters:
//     InstallOptions().SetDisabled().SetOwner("ops").SetAddCategory("db")
// See InstallOptionsImpl for the fields, their defaults and the checks.
// A value: copies are independent.

#include <QxMub/Export.h>
#include <QxMub/String_t.h>

#include <memory>

namespace QxConf {

class InstallOptionsImpl;

class QX_EXPORT InstallOptions {
public:
    InstallOptions();
    InstallOptions(const InstallOptions& other);
    InstallOptions& operator=(const InstallOptions& other);
    ~InstallOptions();

    InstallOptions& SetNotify(bool notify);
    InstallOptions& SetTargetID(const QxMubStr::String_t& targetId);
    InstallOptions& SetEnabled();
    InstallOptions& SetDisabled();
    InstallOptions& ForceState();
    InstallOptions& SetCheckVersion(bool check);
    InstallOptions& SetAddCategory(const QxMubStr::String_t& category);
    InstallOptions& SetRemoveCategory(const QxMubStr::String_t& category);
    InstallOptions& SetRemoveAllCategories(bool all);
    // The name is checked (catalog 70, 71); the value may be anything.
    InstallOptions& SetAddAttribute(const QxMubStr::String_t& name, const QxMubStr::String_t& value);
    // The name, then the value is checked (catalog 70, 71).
    InstallOptions& SetRemoveAttribute(const QxMubStr::String_t& name, const QxMubStr::String_t& value);
    InstallOptions& SetRemoveAllAttributes(bool all);
    InstallOptions& SetOwner(const QxMubStr::String_t& owner);
    InstallOptions& RemoveOwner();
    InstallOptions& SetForceAll(bool force);
    InstallOptions& SetForceOwner(bool force);
    InstallOptions& SetForceCat(bool force);
    InstallOptions& SetForceAttr(bool force);
    InstallOptions& SetCloseConnection(bool close);

    // The record, for the library's own classes.
    const InstallOptionsImpl& GetImpl() const { return *m_impl; }

private:
    std::unique_ptr<InstallOptionsImpl> m_impl;
};

}  // namespace QxConf
