#pragma once
// One name and value pair of a policy header, shared by reference count
// between the header and every PolicyAttribute handle on it.

#include <QxMub/RefCounted_t.h>
#include <QxMub/String_t.h>

namespace QxConf {

class PolicyAttributeImpl : public QxMubRef::RefCounted_t {
public:
    // Empty name and value (empty texts, not null), no reference yet.
    PolicyAttributeImpl();
    // Deletes an object no handle holds; held objects go with their last
    // release.
    ~PolicyAttributeImpl() override;
    PolicyAttributeImpl(const PolicyAttributeImpl&) = delete;
    PolicyAttributeImpl& operator=(const PolicyAttributeImpl&) = delete;

    QxMubStr::String_t GetName() const { return m_name; }
    QxMubStr::String_t GetValue() const { return m_value; }
    void SetName(const QxMubStr::String_t& name) { m_name = name; }
    void SetValue(const QxMubStr::String_t& value) { m_value = value; }

protected:
    void DeleteSelf() override;

private:
    QxMubStr::String_t m_name;
    QxMubStr::String_t m_value;
};

}  // namespace QxConf
