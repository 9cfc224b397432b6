#pragma once
// The SOAP argument that carries the options of one policy operation
// ("PolicyOptions" of "policyOp"). Only the notify flag travels:
//     <PolicyOptions><notify>true</notify></PolicyOptions>
// the close-connection flag and the target id stay with the sender (the
// target id goes to the call itself). Unknown children are skipped.

#include <QxConf/PolicyForwarder.h>
#include <QxConf/PolicySoapArgParser.h>

#include <QxMub/String_t.h>

namespace QxConf {

class OptionsSoapArg : public PolicySoapArgParser {
public:
    explicit OptionsSoapArg(const QxMubStr::String_t& name);
    ~OptionsSoapArg();

    void SetOptions(const PolicyForwarder::OptionsImpl& options);
    // The carried options: the defaults, or what was set or read.
    PolicyForwarder::OptionsImpl GetOptions() const { return m_options; }

    void WriteContentTo(QxMubXml::XmlWriter_t& writer) const override;
    QxTlkSoap::SOAPElement* StartElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                                         const QxMubStr::String_t& nsUri) override;
    // A "notify" that is not a Boolean raises QxTlkSoap::SOAPException_t.
    void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                    const QxMubStr::String_t& nsUri) override;

private:
    PolicyForwarder::OptionsImpl m_options;
};

}  // namespace QxConf
