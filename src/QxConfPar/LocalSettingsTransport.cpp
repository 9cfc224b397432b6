/*
 * Serves settings requests by a direct call to the RpcConfigHandler that the object owns.
 * SendConfigRequest checks the request, traces it and passes it on under the node's own identity,
 * and the handler's answer goes straight back to the caller. The install, selection and list
 * requests end in RaiseNotSettings.
 */
#include "QxConfPar/LocalSettingsTransport.h"

#include <QxConf/RemoteProtocol.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>
#include <QxConfPar/RpcConfigHandler.h>

#include "policy/ConfNamespaces.h"

#include <QxTlk/Messenger.h>

#include <QxMub/App_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/TextEscape.h>

namespace QxConfPar {

using QxMubStr::String_t;
namespace RP = QxConf::RemoteProtocol;

namespace {

// Being noreturn, it lets SendListRequest end without a return value.
[[noreturn]] void RaiseNotSettings(const String_t& method) {
    throw QxMubMsg::IllegalStateError_t(
        QxMubMsg::CreateError_t(String_t("The request '%1' is not delivered inside the process.")) << method);
}

}  // namespace

LocalSettingsTransport::LocalSettingsTransport() : m_handler(std::make_unique<RpcConfigHandler>()) {}

LocalSettingsTransport::~LocalSettingsTransport() = default;

String_t LocalSettingsTransport::NodeIdentity() {
    String_t id = QxConf::ConfNamespaces::SecCore().Open().GetValue(String_t("CORE_ID"));
    // Trimming comes before the test for empty, so that an id of blanks alone also gives way to
    // the program's name. Null is tested first and again below, as a null id skips the trimming.
    if (!id.IsNull()) id.Trim();
    return id.IsNull() || id.IsEmpty() ? QxMubRuntime::App_t::GetName() : id;
}

QxTlkMsg::Messenger LocalSettingsTransport::GetTlkMessenger() const { return QxTlkMsg::Messenger(); }

void LocalSettingsTransport::SendInstallRequest(const String_t& method, std::int32_t, const String_t&, const String_t&,
                                                const QxMubArray::CharArray_t&, const QxConf::InstallOptionsImpl&,
                                                std::int32_t) const {
    RaiseNotSettings(method);
}

void LocalSettingsTransport::SendSelectionRequest(const String_t& method, std::int32_t, std::int32_t, const String_t&,
                                                  const String_t&, const QxConf::SelectionImpl&,
                                                  const QxConf::PolicyForwarder::OptionsImpl&) const {
    RaiseNotSettings(method);
}

QxConf::PolicyContainer LocalSettingsTransport::SendListRequest(const String_t& method, std::int32_t, const String_t&,
                                                                const String_t&, const QxConf::SelectionImpl&) const {
    RaiseNotSettings(method);
}

QxMubConfig::ConfigGroup_t LocalSettingsTransport::SendConfigRequest(const String_t& method, std::int32_t requestKind,
                                                                     std::int32_t mode, const String_t& host,
                                                                     const String_t& /*targetId*/,
                                                                     const String_t& package,
                                                                     const QxMubConfig::ConfigGroup_t& group) const {
    // Method name and request kind must both match; a "configOp" call of another kind is refused
    // as well, before the handler sees it.
    if (method != String_t(RP::kConfigOpMethod) || requestKind != RP::kConfigRequest) RaiseNotSettings(method);
    QxConf::Trace(QxConf::GetMessageTrace(), 25, [&] {
        // The host is text from the caller, so control characters are escaped to keep them out of
        // the trace, and a null host is shown as empty.
        return "Settings request for '" + QxMubStr::EscapeControl(host.IsNull() ? String_t("") : host) +
               "' delivered inside the process.";
    });
    // The identity is read anew for each request, so a changed "CORE_ID" needs no new transport
    // object.
    return m_handler->ProcessInProcess(NodeIdentity(), host, mode, package, group);
}

}  // namespace QxConfPar
