/*
 * Passes the requests of the remote clients to a MessageForwarder and hands back what it returns.
 * The factory functions decide which messenger the forwarder works with, and clients see only the
 * RequestTransport interface.
 */
#include "ForwarderTransport.h"

namespace QxConf {

using QxMubStr::String_t;

// The interface's destructor is defined here, so any other implementation of RequestTransport has
// to link this code as well.
RequestTransport::~RequestTransport() = default;

QxTlkMsg::Messenger ForwarderTransport::GetTlkMessenger() const { return m_forwarder.GetTlkMessenger(); }

void ForwarderTransport::SendInstallRequest(const String_t& method, std::int32_t requestKind, const String_t& host,
                                            const String_t& fileName, const QxMubArray::CharArray_t& bytes,
                                            const InstallOptionsImpl& options, std::int32_t installMethod) const {
    // Nothing is caught here: an exception from the forwarder reaches the client as it is. The
    // same holds for the other requests.
    m_forwarder.SendInstallRequest(method, requestKind, host, fileName, bytes, options, installMethod);
}

void ForwarderTransport::SendSelectionRequest(const String_t& method, std::int32_t requestKind, std::int32_t mode,
                                              const String_t& host, const String_t& string1,
                                              const SelectionImpl& selection,
                                              const PolicyForwarder::OptionsImpl& options) const {
    // requestKind and mode have the same type, so exchanging them would compile; the order must
    // match the forwarder's.
    m_forwarder.SendSelectionRequest(method, requestKind, mode, host, string1, selection, options);
}

PolicyContainer ForwarderTransport::SendListRequest(const String_t& method, std::int32_t requestKind,
                                                    const String_t& host, const String_t& targetId,
                                                    const SelectionImpl& selection) const {
    return m_forwarder.SendListRequest(method, requestKind, host, targetId, selection);
}

QxMubConfig::ConfigGroup_t ForwarderTransport::SendConfigRequest(const String_t& method, std::int32_t requestKind,
                                                                 std::int32_t mode, const String_t& host,
                                                                 const String_t& targetId, const String_t& package,
                                                                 const QxMubConfig::ConfigGroup_t& group) const {
    return m_forwarder.SendConfigRequest(method, requestKind, mode, host, targetId, package, group);
}

// The transport is handed out as const, which suffices because the request methods are const.
std::shared_ptr<const RequestTransport> NewForwarderTransport() { return std::make_shared<ForwarderTransport>(); }

// Differs from the overload above only in the messenger, which goes to the forwarder's
// constructor.
std::shared_ptr<const RequestTransport> NewForwarderTransport(const QxTlkMsg::Messenger& messenger) {
    return std::make_shared<ForwarderTransport>(messenger);
}

}  // namespace QxConf
