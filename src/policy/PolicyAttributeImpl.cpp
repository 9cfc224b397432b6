/*
 * Holds the name and value of a policy attribute, both empty at first.
 */
#include <QxConf/PolicyAttributeImpl.h>

#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>

namespace QxConf {

PolicyAttributeImpl::PolicyAttributeImpl() : m_name(""), m_value("") {}

PolicyAttributeImpl::~PolicyAttributeImpl() {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Policy attribute destructor.", __FILE__, __LINE__);
    m_name = QxMubStr::String_t("");
    m_value = QxMubStr::String_t("");
}

// Requires an object created with new; nothing may use it afterwards.
void PolicyAttributeImpl::DeleteSelf() { delete this; }

}  // namespace QxConf
