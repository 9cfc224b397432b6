#pragma once
// Shared handle on one attribute (name and value) of a policy header. A
// handle taken from a header stays valid after the header dropped the
// attribute.

#include <QxMub/Export.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

namespace QxConf {

class PolicyAttributeImpl;

class QX_EXPORT PolicyAttribute {
public:
    // A new attribute with empty name and value.
    PolicyAttribute();
    // Shares impl and takes a reference on it when it is not null.
    explicit PolicyAttribute(PolicyAttributeImpl* impl);
    // Copies share the attribute; assignment takes the new reference before
    // it releases the old one.
    PolicyAttribute(const PolicyAttribute& other);
    PolicyAttribute& operator=(const PolicyAttribute& other);
    ~PolicyAttribute();

    // Copies. A handle made from a null pointer raises
    // QxMubMsg::IllegalStateError_t.
    QxMubStr::String_t GetName() const;
    QxMubStr::String_t GetValue() const;

private:
    PolicyAttributeImpl& Impl() const;

    QxMubRef::RefPtr_t<PolicyAttributeImpl> m_impl;
};

}  // namespace QxConf
