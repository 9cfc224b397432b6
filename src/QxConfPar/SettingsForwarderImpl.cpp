/*
 * Turns each settings operation into one configuration request and sends it through the transport.
 * Send is the common exit: its callers choose the mode and build the group that carries the data,
 * and Send adds the target id and resource group from the options. Between calls the object keeps
 * nothing but the transport.
 */
#include "QxConfPar/SettingsForwarderImpl.h"

#include <QxConf/RemoteProtocol.h>
#include <QxConf/RequestTransport.h>

#include "policy/ForwarderTransport.h"

#include <utility>

namespace QxConfPar {

using QxMubConfig::ConfigGroup_t;
using QxMubConfig::Configuration_t;
using QxMubStr::String_t;
namespace RP = QxConf::RemoteProtocol;

SettingsForwarderImpl::SettingsForwarderImpl() : m_transport(QxConf::NewForwarderTransport()) {}

SettingsForwarderImpl::SettingsForwarderImpl(const QxTlkMsg::Messenger& messenger)
    : m_transport(QxConf::NewForwarderTransport(messenger)) {}

SettingsForwarderImpl::SettingsForwarderImpl(std::shared_ptr<const QxConf::RequestTransport> transport)
    : m_transport(std::move(transport)) {}

SettingsForwarderImpl::~SettingsForwarderImpl() = default;

QxTlkMsg::Messenger SettingsForwarderImpl::GetTlkMessenger() const { return m_transport->GetTlkMessenger(); }

// Returns the group the transport answers with. Set and Clear discard it, so a failure reaches
// their caller only as an exception.
ConfigGroup_t SettingsForwarderImpl::Send(std::int32_t mode, const String_t& host, const ConfigGroup_t& group,
                                          const SettingsForwarder::Options& options) const {
    return m_transport->SendConfigRequest(RP::kConfigOpMethod, RP::kConfigRequest, mode, host, options.GetTargetID(),
                                          options.GetQXResourceGroup(), group);
}

ConfigGroup_t SettingsForwarderImpl::Get(const String_t& host, const SettingsForwarder::Options& options) const {
    return Send(RP::kConfigGet, host, ConfigGroup_t(), options);
}

Configuration_t SettingsForwarderImpl::Get(const String_t& host, const QxMubArray::CharArray_t& nameSpace,
                                           const SettingsForwarder::Options& options) const {
    // The request does not name the namespace: the whole group is fetched and the wanted
    // configuration is picked out here.
    ConfigGroup_t answer = Send(RP::kConfigGet, host, ConfigGroup_t(), options);
    return answer.GetConfig(String_t(nameSpace));
}

void SettingsForwarderImpl::Set(const String_t& host, const ConfigGroup_t& group,
                                const SettingsForwarder::Options& options) const {
    Send(RP::kConfigSet, host, group, options);
}

void SettingsForwarderImpl::Set(const String_t& host, const Configuration_t& config,
                                const SettingsForwarder::Options& options) const {
    // Requests carry a group, so the single configuration is rebuilt inside a new one. Only group
    // is sent, so the values set through copy must land in it: x=1 and y=2 become one namespace
    // with both pairs.
    ConfigGroup_t group;
    Configuration_t copy = group.GetConfig(config.GetNamespace());
    for (int i = 0; i < config.GetAttrCount(); ++i) {
        String_t name;
        String_t value;
        config.GetAttr(i, name, value);
        copy.SetAttrValue(name, value);
    }
    Send(RP::kConfigSet, host, group, options);
}

void SettingsForwarderImpl::Clear(const String_t& host, const QxMubArray::CharArray_t& nameSpace,
                                  const SettingsForwarder::Options& options) const {
    ConfigGroup_t group;
    // Called for its effect on group: it enters the namespace, without attributes, so the request
    // says what to clear.
    group.GetConfig(String_t(nameSpace));
    Send(RP::kConfigClearNamespace, host, group, options);
}

void SettingsForwarderImpl::Clear(const String_t& host, const QxMubArray::CharArray_t& nameSpace,
                                  const QxMubArray::CharArray_t& attribute,
                                  const SettingsForwarder::Options& options) const {
    ConfigGroup_t group;
    // The attribute travels as a name with the marker value: clearing "x" sends the one pair
    // x=DELETE_THIS_ATTRIBUTE, and the mode tells it from an ordinary set.
    group.GetConfig(String_t(nameSpace)).SetAttrValue(String_t(attribute), String_t(kDeleteValue));
    Send(RP::kConfigClearAttribute, host, group, options);
}

}  // namespace QxConfPar
