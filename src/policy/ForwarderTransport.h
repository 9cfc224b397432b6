#pragma once
// The real request transport of the remote clients: a MessageForwarder,
// which every request is handed to unchanged.
//
// Private to the library (src/policy and src/QxConfPar).

#include <QxConf/MessageForwarder.h>
#include <QxConf/RequestTransport.h>

#include <memory>

namespace QxConf {

class ForwarderTransport final : public RequestTransport {
public:
    // A send-only messenger of its own.
    ForwarderTransport() = default;
    // The caller's messenger.
    explicit ForwarderTransport(const QxTlkMsg::Messenger& messenger) : m_forwarder(messenger) {}

    QxTlkMsg::Messenger GetTlkMessenger() const override;
    void SendInstallRequest(const QxMubStr::String_t& method, std::int32_t requestKind, const QxMubStr::String_t& host,
                            const QxMubStr::String_t& fileName, const QxMubArray::CharArray_t& bytes,
                            const InstallOptionsImpl& options, std::int32_t installMethod) const override;
    void SendSelectionRequest(const QxMubStr::String_t& method, std::int32_t requestKind, std::int32_t mode,
                              const QxMubStr::String_t& host, const QxMubStr::String_t& string1,
                              const SelectionImpl& selection,
                              const PolicyForwarder::OptionsImpl& options) const override;
    PolicyContainer SendListRequest(const QxMubStr::String_t& method, std::int32_t requestKind,
                                    const QxMubStr::String_t& host, const QxMubStr::String_t& targetId,
                                    const SelectionImpl& selection) const override;
    QxMubConfig::ConfigGroup_t SendConfigRequest(const QxMubStr::String_t& method, std::int32_t requestKind,
                                                 std::int32_t mode, const QxMubStr::String_t& host,
                                                 const QxMubStr::String_t& targetId,
                                                 const QxMubStr::String_t& package,
                                                 const QxMubConfig::ConfigGroup_t& group) const override;

private:
    MessageForwarder m_forwarder;
};

// The transport a client builds when it is given none: its own messenger,
// or the caller's.
std::shared_ptr<const RequestTransport> NewForwarderTransport();
std::shared_ptr<const RequestTransport> NewForwarderTransport(const QxTlkMsg::Messenger& messenger);

}  // namespace QxConf
