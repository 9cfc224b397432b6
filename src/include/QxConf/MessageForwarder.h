#pragma once
// The client side of the configuration server's four remote calls: works
// out a node's address, sends one request as one RPC call and turns the
// answer's return value into a normal return or an exception.
//
// Users (the policy forwarder, the policy package client, the settings
// client) hold one as a member and pass the method name and the request
// kind of RemoteProtocol.h with every request:
//     MessageForwarder forwarder;   // a send-only messenger of its own
//     PolicyContainer list = forwarder.SendListRequest(
//         RemoteProtocol::kListMethod, RemoteProtocol::kListRequest, "node7", "", selection);
//
// Nothing survives a request: every request builds its own address, client,
// call and arguments. Concurrent requests through one forwarder share only
// the messenger and the configuration, which they only read.
//
// Failures: a request kind other than the operation's own is a
// QxMubMsg::IllegalStateError_t (130, 136, 142, 144) before anything else;
// a blank host a QxMubMsg::IllegalArgumentError_t (129); the communication
// library's exceptions and those of the answer's arguments pass unchanged;
// a return value other than 1 raises what RaiseForReturnValue says, with
// the node's return text as details.
//
// Internal to the library; hosts do not see it.

#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyForwarder.h>

#include <QxTlk/Messenger.h>

#include <QxMub/CharArray_t.h>
#include <QxMub/ConfigGroup_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/String_t.h>
#include <QxMub/URI_t.h>

#include <cstdint>

namespace QxConf {

class InstallOptionsImpl;
class SelectionImpl;

class MessageForwarder {
public:
    // A send-only messenger of its own, over "tlk.http.ext.conf".
    MessageForwarder();
    // Shares the caller's messenger.
    explicit MessageForwarder(const QxTlkMsg::Messenger& messenger);
    MessageForwarder(const MessageForwarder&) = default;
    MessageForwarder& operator=(const MessageForwarder&) = default;
    ~MessageForwarder();

    // Shares the messenger.
    QxTlkMsg::Messenger GetTlkMessenger() const;

    // scheme + trimmed host + path + "/tlkrpcserver". The scheme is "http://"
    // only for the host "localhost" while "CERT_INSTALLED" of
    // "sec.cm.certificates" is false; every other host is addressed over
    // "https://" without reading that setting. A blank host: 129.
    QxMubNet::URI_t GetTargetUri(const QxMubStr::String_t& host, const QxMubStr::String_t& path) const;

    // "install" of one policy array (install method 1) or of a package (2).
    void SendInstallRequest(const QxMubStr::String_t& method, std::int32_t requestKind, const QxMubStr::String_t& host,
                            const QxMubStr::String_t& fileName, const QxMubArray::CharArray_t& bytes,
                            const InstallOptionsImpl& options, std::int32_t installMethod) const;
    // "policyOp" in the given policy operation mode.
    void SendSelectionRequest(const QxMubStr::String_t& method, std::int32_t requestKind, std::int32_t mode,
                              const QxMubStr::String_t& host, const QxMubStr::String_t& string1,
                              const SelectionImpl& selection, const PolicyForwarder::OptionsImpl& options) const;
    // "list": the node's headers the selection names.
    PolicyContainer SendListRequest(const QxMubStr::String_t& method, std::int32_t requestKind,
                                    const QxMubStr::String_t& host, const QxMubStr::String_t& targetId,
                                    const SelectionImpl& selection) const;
    // "configOp" in the given config operation mode: the group the node answers.
    QxMubConfig::ConfigGroup_t SendConfigRequest(const QxMubStr::String_t& method, std::int32_t requestKind,
                                                 std::int32_t mode, const QxMubStr::String_t& host,
                                                 const QxMubStr::String_t& targetId,
                                                 const QxMubStr::String_t& package,
                                                 const QxMubConfig::ConfigGroup_t& group) const;

    // What a return value other than 1 becomes: traces the message and throws
    // the exception the method's table names, carrying the node's return text
    // as details. host is the trimmed host; fileName names the policy of an
    // install of one policy. Values a method does not map end as its
    // undefined remote error.
    [[noreturn]] static void RaiseForReturnValue(const QxMubStr::String_t& method, std::int32_t installMethod,
                                                 std::int32_t returnValue, const QxMubStr::String_t& returnText,
                                                 const QxMubStr::String_t& host,
                                                 const QxMubStr::String_t& fileName);

private:
    QxTlkMsg::Messenger m_messenger;
    QxMubConfig::Configuration_t m_configuration;
};

}  // namespace QxConf
