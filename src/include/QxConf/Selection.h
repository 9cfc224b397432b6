#pragma once
// Names the policies an operation applies to: one policy by container id,
// the policies with a name, a type name, a category, an owner, an owner and
// name, an attribute name, an attribute name and value, a name and type
// name, or all policies (the default). Setters chain:
//     Selection().SetPolicyTypeName("LogFile").SetPolicyName("Disk")
// selects the policy named Disk of type logfile. See SelectionImpl for the
// kinds and the checks. A value: copies are independent.

#include <QxMub/Export.h>
#include <QxMub/String_t.h>

#include <memory>

namespace QxConf {

class SelectionImpl;

class QX_EXPORT Selection {
public:
    Selection();
    Selection(const Selection& other);
    Selection& operator=(const Selection& other);
    ~Selection();

    Selection& SetAll();
    Selection& SetPolicyId(const QxMubStr::String_t& id);
    Selection& SetPolicyName(const QxMubStr::String_t& name);
    Selection& SetPolicyTypeName(const QxMubStr::String_t& typeName);
    Selection& SetPolicyCategory(const QxMubStr::String_t& category);
    Selection& SetPolicyAttribute(const QxMubStr::String_t& name);
    Selection& SetPolicyAttribute(const QxMubStr::String_t& name, const QxMubStr::String_t& value);
    Selection& SetPolicyOwner(const QxMubStr::String_t& owner);
    Selection& SetPolicyOwnerAndName(const QxMubStr::String_t& owner, const QxMubStr::String_t& name);
    Selection& SetPolicyNameAndTypeName(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName);

    // The record, for the library's own classes (resolution, transport,
    // SOAP arguments).
    const SelectionImpl& GetImpl() const { return *m_impl; }
    SelectionImpl& GetImpl() { return *m_impl; }

private:
    std::unique_ptr<SelectionImpl> m_impl;
};

}  // namespace QxConf
