#pragma once
// The SOAP argument that carries policy headers ("PolicyContainer" of the
// answer of "list"): one "policyheader" per header in ascending container
// id order, each holding
//   policy_container_id, policy_status, policy_name, policy_version,
//   policy_description, policy_owner, policy_type_name,
//   policy_type_version, policy_type_id,
//   policy_categories (only with categories): one policy_category each,
//   policy_attribute (only with attributes): policy_attributename and
//     policy_attributevalue for each attribute, flat, in header order.
// Data files, checksums, signatures and the certificate do not travel.
//
// Reading builds a new cache for each argument element: a header starts
// with its "policy_container_id" and is added (PolicyContainerImpl::Add
// rules) at the end of its "policyheader"; a "policyheader" without an id
// adds nothing, and fields before the id are ignored. Unknown children,
// and known ones in the wrong place, are skipped. An attribute the header
// refuses raises QxMubMsg::IllegalArgumentError_t; a header with more
// categories and attributes than kMaxSoapHeaderEntries (SoapArgLimits.h)
// raises QxTlkSoap::SOAPException_t.

#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicySoapArgParser.h>

#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <cstddef>

namespace QxConf {

class PolicyContainerSoapArg : public PolicySoapArgParser {
public:
    explicit PolicyContainerSoapArg(const QxMubStr::String_t& name);
    ~PolicyContainerSoapArg();

    // The headers to write; the argument shares the container.
    void SetPolicyContainer(const PolicyContainer& container) { m_container = container; }
    // A handle on the container read (empty when the element held no
    // header); PolicyNotFoundError (153) when no element of the argument's
    // name was read.
    PolicyContainer GetPolicyContainer() const;

    void WriteContentTo(QxMubXml::XmlWriter_t& writer) const override;
    QxTlkSoap::SOAPElement* StartElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                                         const QxMubStr::String_t& nsUri) override;
    void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                    const QxMubStr::String_t& nsUri) override;

private:
    QxTlkSoap::SOAPElement* StartChild(const QxMubStr::String_t& name);
    void EndChild(const QxMubStr::String_t& text);
    void EndHeader();
    void CountHeaderEntry();

    PolicyContainer m_container;
    QxMubRef::RefPtr_t<PolicyHeaderImpl> m_header;
    QxMubRef::RefPtr_t<PolicyContainerImpl> m_parsed;
    QxMubStr::String_t m_attributeName = QxMubStr::String_t("");
    std::size_t m_headerEntries = 0;  // categories and attributes read into m_header
};

}  // namespace QxConf
