#pragma once
// The SOAP argument that carries a configuration group ("ConfigGroupName"
// of "configOp", in the request and in the answer). All children are flat
// inside the argument element: for each configuration an "ns" with its
// namespace name, followed by an "attrname" and an "attrvalue" for each
// of its attributes:
//     <ConfigGroupName><ns>conf.cluster</ns>
//       <attrname>CLUSTER_TYPE</attrname><attrvalue>linux</attrvalue>
//     </ConfigGroupName>
//
// Reading: an "ns" makes the group's configuration of that name (added
// when missing) the one the following values go into; an "attrvalue" sets
// the last "attrname" (empty when none came since the last value); the
// same name twice keeps the later value. Any other child is declined.
// Values before the first "ns" go nowhere. Names are compared exactly.
// More "ns" and "attrvalue" elements than QxConf::kMaxSoapArgEntries
// (QxConf/SoapArgLimits.h) raise QxTlkSoap::SOAPException_t.

#include <QxTlk/SOAPArg.h>

#include <QxMub/CharArray_t.h>
#include <QxMub/ConfigGroup_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/String_t.h>

#include <cstddef>
#include <utility>

namespace QxConfPar {

class ConfigGroupSoapArg : public QxTlkSoap::SOAPArg {
public:
    explicit ConfigGroupSoapArg(const QxMubStr::String_t& name);
    ~ConfigGroupSoapArg();

    void SetConfigGroup(QxMubConfig::ConfigGroup_t group) { m_group = std::move(group); }
    // The group set or read; empty when none was.
    QxMubConfig::ConfigGroup_t GetConfigGroup() const { return m_group; }

    void WriteContentTo(QxMubXml::XmlWriter_t& writer) const override;
    QxTlkSoap::SOAPElement* StartElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                                         const QxMubStr::String_t& nsUri) override;
    void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                    const QxMubStr::String_t& nsUri) override;

private:
    enum State { kOutside, kInside, kNamespace, kAttributeName, kAttributeValue };

    State m_state = kOutside;
    QxMubConfig::Configuration_t m_current;
    QxMubConfig::ConfigGroup_t m_group;
    QxMubArray::CharArray_t m_pendingName;
    std::size_t m_entries = 0;  // namespaces and values read
    // Of the argument's own element as it arrived.
    QxMubStr::String_t m_ownPrefix;
    QxMubStr::String_t m_ownNsUri;
};

}  // namespace QxConfPar
