#include <QxConf/PolicyHeaderImpl.h>

namespace QxConf {

QxMubRef::RefPtr_t<PolicyHeaderImpl> PolicyHeaderImpl::Copy() const {
    QxMubRef::RefPtr_t<PolicyHeaderImpl> copy(new PolicyHeaderImpl());
    PolicyHeaderImpl& c = *copy;
    c.m_containerId = m_containerId;
    c.m_versionId = m_versionId;
    c.m_name = m_name;
    c.m_version = m_version;
    c.m_description = m_description;
    c.m_status = m_status;
    c.m_owner = m_owner;
    c.m_typeId = m_typeId;
    c.m_typeName = m_typeName;
    c.m_typeVersion = m_typeVersion;
    c.m_certificate = m_certificate;
    c.m_dataFiles = m_dataFiles;
    c.m_dataFileEncodings = m_dataFileEncodings;
    c.m_dataFileChecksums = m_dataFileChecksums;
    c.m_categories = m_categories;
    c.m_signatures = m_signatures;
    // Attribute objects can be changed through handles: the copy's are its own.
    for (const auto& attribute : m_attributes) {
        QxMubRef::RefPtr_t<PolicyAttributeImpl> own(new PolicyAttributeImpl());
        own->SetName(attribute->GetName());
        own->SetValue(attribute->GetValue());
        c.m_attributes.push_back(own);
    }
    c.m_dataReadAllowed = m_dataReadAllowed;
    return copy;
}

}  // namespace QxConf
