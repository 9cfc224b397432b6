#pragma once
// The narrow interface between the remote clients (the policy forwarder,
// the policy package client, the settings client) and the request
// transport: MessageForwarder's four send operations and its messenger.
//
// A client sends every request through the transport it was built with:
// ForwarderTransport, the one real implementation, hands each request to a
// MessageForwarder unchanged; tests put a recording transport in its place
// to see exactly what a client sends and to answer with what they choose.
//
// Arguments and failures are MessageForwarder's (see MessageForwarder.h).
//
// Internal to the library; hosts do not see it.

#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyForwarder.h>

#include <QxTlk/Messenger.h>

#include <QxMub/CharArray_t.h>
#include <QxMub/ConfigGroup_t.h>
#include <QxMub/String_t.h>

#include <cstdint>

namespace QxConf {

class InstallOptionsImpl;
class SelectionImpl;

class RequestTransport {
public:
    virtual ~RequestTransport();

    // The messenger the requests go through (shared).
    virtual QxTlkMsg::Messenger GetTlkMessenger() const = 0;

    virtual void SendInstallRequest(const QxMubStr::String_t& method, std::int32_t requestKind,
                                    const QxMubStr::String_t& host, const QxMubStr::String_t& fileName,
                                    const QxMubArray::CharArray_t& bytes, const InstallOptionsImpl& options,
                                    std::int32_t installMethod) const = 0;
    virtual void SendSelectionRequest(const QxMubStr::String_t& method, std::int32_t requestKind, std::int32_t mode,
                                      const QxMubStr::String_t& host, const QxMubStr::String_t& string1,
                                      const SelectionImpl& selection,
                                      const PolicyForwarder::OptionsImpl& options) const = 0;
    virtual PolicyContainer SendListRequest(const QxMubStr::String_t& method, std::int32_t requestKind,
                                            const QxMubStr::String_t& host, const QxMubStr::String_t& targetId,
                                            const SelectionImpl& selection) const = 0;
    virtual QxMubConfig::ConfigGroup_t SendConfigRequest(const QxMubStr::String_t& method, std::int32_t requestKind,
                                                         std::int32_t mode, const QxMubStr::String_t& host,
                                                         const QxMubStr::String_t& targetId,
                                                         const QxMubStr::String_t& package,
                                                         const QxMubConfig::ConfigGroup_t& group) const = 0;

protected:
    RequestTransport() = default;
    RequestTransport(const RequestTransport&) = default;
    RequestTransport& operator=(const RequestTransport&) = default;
};

}  // namespace QxConf
