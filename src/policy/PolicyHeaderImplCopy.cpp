#include <QxConf/PolicyHeaderImpl.h>

namespace QxConf {

QxMubRef::RefPtr_t<PolicyHeaderImpl> PolicyHeaderImpl::Copy() const {
    QxMubRef::RefPtr_t<PolicyHeaderImpl> copy(new PolicyHeaderImpl(m_body));
    PolicyHeaderImpl& c = *copy;
    // Attribute objects can be changed through handles: the copy's are its own.
    c.m_attributes.reserve(m_attributes.size());
    for (const auto& attribute : m_attributes) {
        QxMubRef::RefPtr_t<PolicyAttributeImpl> own(new PolicyAttributeImpl());
        own->SetName(attribute->GetName());
        own->SetValue(attribute->GetValue());
        c.m_attributes.push_back(std::move(own));
    }
    c.m_dataReadAllowed = m_dataReadAllowed;
    return copy;
}

}  // namespace QxConf
