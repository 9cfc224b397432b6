#pragma once
// The record behind InstallOptions: what goes with one policy or package
// install. Never persisted; it travels as one SOAP element and is rebuilt
// on the node.
//
//   field                   default  applied by the install
//   notify                  true     send the queued notifications at the end
//   target id               ""       target id of the remote call
//   enable state            -1       -1 keep the header's status, 0 disabled, 1 enabled
//   force state             false    status from the options even over an installed policy
//   check version           false    refuse a version not above the installed one
//   categories to add/remove, remove all categories
//   attributes to add/remove, remove all attributes
//   owner                   ""       set on the new header when not empty
//   remove owner            false    clear the owner of the new header
//   force all               false    skip the comparison with an installed policy
//   force owner             false    accept an installed policy with another owner
//   force category          false    keep the new header's categories
//   force attribute         false    keep the new header's attributes
//   close connection        false    kept and copied, read by nothing
//
// Lists keep call order and duplicates. SetAddAttribute checks the name,
// SetRemoveAttribute the name and then the value (catalog 70, 71, as
// QxMubMsg::IllegalArgumentError_t); a refused pair changes nothing.

#include <QxMub/String_t.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace QxConf {

enum EnableState : std::int32_t { EnableLeaveAsIs = -1, EnableDisabled = 0, EnableEnabled = 1 };

class InstallOptionsImpl {
public:
    using Attribute = std::pair<QxMubStr::String_t, QxMubStr::String_t>;  // name, value
    using AttributeList = std::vector<Attribute>;
    using CategoryList = std::vector<QxMubStr::String_t>;

    InstallOptionsImpl() = default;
    InstallOptionsImpl(const InstallOptionsImpl&) = default;
    InstallOptionsImpl& operator=(const InstallOptionsImpl&) = default;

    void SetNotify(bool notify) { m_notify = notify; }
    void SetTargetID(const QxMubStr::String_t& targetId) { m_targetId = targetId; }
    void SetEnabled() { m_enableState = EnableEnabled; }
    void SetDisabled() { m_enableState = EnableDisabled; }
    void ForceState() { m_forceState = true; }
    void SetCheckVersion(bool check) { m_checkVersion = check; }
    void SetAddCategory(const QxMubStr::String_t& category) { m_addCategories.push_back(category); }
    void SetRemoveCategory(const QxMubStr::String_t& category) { m_removeCategories.push_back(category); }
    void SetRemoveAllCategories(bool all) { m_removeAllCategories = all; }
    void SetAddAttribute(const QxMubStr::String_t& name, const QxMubStr::String_t& value);
    void SetRemoveAttribute(const QxMubStr::String_t& name, const QxMubStr::String_t& value);
    void SetRemoveAllAttributes(bool all) { m_removeAllAttributes = all; }
    void SetOwner(const QxMubStr::String_t& owner) { m_owner = owner; }
    void RemoveOwner() { m_removeOwner = true; }
    void SetForceAll(bool force) { m_forceAll = force; }
    void SetForceOwner(bool force) { m_forceOwner = force; }
    void SetForceCat(bool force) { m_forceCategory = force; }
    void SetForceAttr(bool force) { m_forceAttribute = force; }
    void SetCloseConnection(bool close) { m_closeConnection = close; }

    // For the SOAP argument parser: stored as given.
    void SetEnableState(std::int32_t state) { m_enableState = state; }
    void SetRemoveOwner(bool remove) { m_removeOwner = remove; }

    bool GetNotify() const { return m_notify; }
    QxMubStr::String_t GetTargetID() const { return m_targetId; }
    std::int32_t GetEnableState() const { return m_enableState; }
    bool GetForceState() const { return m_forceState; }
    bool GetCheckVersion() const { return m_checkVersion; }
    CategoryList GetAddCategories() const { return m_addCategories; }
    CategoryList GetRemoveCategories() const { return m_removeCategories; }
    bool GetRemoveAllCategories() const { return m_removeAllCategories; }
    AttributeList GetAddAttributes() const { return m_addAttributes; }
    AttributeList GetRemoveAttributes() const { return m_removeAttributes; }
    bool GetRemoveAllAttributes() const { return m_removeAllAttributes; }
    const QxMubStr::String_t& GetOwner() const { return m_owner; }
    bool GetRemoveOwner() const { return m_removeOwner; }
    bool GetForceAll() const { return m_forceAll; }
    bool GetForceOwner() const { return m_forceOwner; }
    bool GetForceCat() const { return m_forceCategory; }
    bool GetForceAttr() const { return m_forceAttribute; }

private:
    bool m_notify = true;
    QxMubStr::String_t m_targetId = QxMubStr::String_t("");
    std::int32_t m_enableState = EnableLeaveAsIs;
    bool m_forceState = false;
    bool m_checkVersion = false;
    CategoryList m_addCategories;
    CategoryList m_removeCategories;
    bool m_removeAllCategories = false;
    AttributeList m_addAttributes;
    AttributeList m_removeAttributes;
    bool m_removeAllAttributes = false;
    QxMubStr::String_t m_owner = QxMubStr::String_t("");
    bool m_removeOwner = false;
    bool m_forceAll = false;
    bool m_forceOwner = false;
    bool m_forceCategory = false;
    bool m_forceAttribute = false;
    bool m_closeConnection = false;
};

}  // namespace QxConf
