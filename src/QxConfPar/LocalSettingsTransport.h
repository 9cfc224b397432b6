#pragma once
// The settings client's way to the node it runs on, inside the process
// that serves the node: a "configOp" request is handed to a settings
// handler of this process (RpcConfigHandler::ProcessInProcess) instead of
// going through the network.
//
// Why: the cluster monitor writes its keys back to its own node. Over the
// network the node's settings handler rightly refuses that call (plain
// HTTP callers are unauthenticated; the node's own certificate holds no
// settings grant), and no remote caller may claim the monitor's identity.
// In process there is nothing to verify and nothing any remote caller can
// reach: the request never leaves the process, the network handler is
// unchanged, and the audit log records the node's own identity ("CORE_ID"
// of "sec.core", else the program's name).
//
//   QxConfPar::SettingsForwarder local(new QxConfPar::SettingsForwarderImpl(
//       std::make_shared<QxConfPar::LocalSettingsTransport>()));
//   local.Set(localName, config);   // applied to this node's local settings
//
// Only settings requests travel this way; the policy requests raise
// QxMubMsg::IllegalStateError_t. Private to the library (and its tests).

#include <QxConf/RequestTransport.h>

#include <memory>

namespace QxConfPar {

class RpcConfigHandler;

class LocalSettingsTransport final : public QxConf::RequestTransport {
public:
    // Over the process's policy operation object, authorization and audit
    // log (their exceptions leave the constructor).
    LocalSettingsTransport();
    ~LocalSettingsTransport() override;

    // The node's own identity as the audit log records it.
    static QxMubStr::String_t NodeIdentity();

    // The empty handle: nothing is sent over a messenger.
    QxTlkMsg::Messenger GetTlkMessenger() const override;
    void SendInstallRequest(const QxMubStr::String_t& method, std::int32_t requestKind, const QxMubStr::String_t& host,
                            const QxMubStr::String_t& fileName, const QxMubArray::CharArray_t& bytes,
                            const QxConf::InstallOptionsImpl& options, std::int32_t installMethod) const override;
    void SendSelectionRequest(const QxMubStr::String_t& method, std::int32_t requestKind, std::int32_t mode,
                              const QxMubStr::String_t& host, const QxMubStr::String_t& string1,
                              const QxConf::SelectionImpl& selection,
                              const QxConf::PolicyForwarder::OptionsImpl& options) const override;
    QxConf::PolicyContainer SendListRequest(const QxMubStr::String_t& method, std::int32_t requestKind,
                                            const QxMubStr::String_t& host, const QxMubStr::String_t& targetId,
                                            const QxConf::SelectionImpl& selection) const override;
    // The host only names this node (traced); the target id is not used.
    QxMubConfig::ConfigGroup_t SendConfigRequest(const QxMubStr::String_t& method, std::int32_t requestKind,
                                                 std::int32_t mode, const QxMubStr::String_t& host,
                                                 const QxMubStr::String_t& targetId,
                                                 const QxMubStr::String_t& package,
                                                 const QxMubConfig::ConfigGroup_t& group) const override;

private:
    std::unique_ptr<RpcConfigHandler> m_handler;
};

}  // namespace QxConfPar
