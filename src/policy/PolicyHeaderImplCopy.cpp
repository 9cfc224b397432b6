#include <QxConf/PolicyHeaderImpl.h>

#include <memory>

namespace QxConf {

QxMubRef::RefPtr_t<PolicyHeaderImpl> PolicyHeaderImpl::Copy() const {
    QxMubRef::RefPtr_t<PolicyHeaderImpl> copy(new PolicyHeaderImpl(m_body));
    // Attribute objects handed out can have been changed through handles:
    // the copy gets objects of its own with their values (the shared body's
    // attribute values are stale then).
    if (const AttributeObjects* objects = HandedOut()) {
        auto own = std::make_unique<AttributeObjects>();
        own->reserve(objects->size());
        for (const auto& attribute : *objects) {
            QxMubRef::RefPtr_t<PolicyAttributeImpl> mine(new PolicyAttributeImpl());
            mine->SetName(attribute->GetName());
            mine->SetValue(attribute->GetValue());
            own->push_back(std::move(mine));
        }
        copy->m_attributes.store(own.release(), std::memory_order_release);
    }
    copy->m_dataReadAllowed = m_dataReadAllowed;
    return copy;
}

}  // namespace QxConf
