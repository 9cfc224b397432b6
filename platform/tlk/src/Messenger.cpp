/*
 * Forwards the calls made on a Messenger handle to a shared MessengerImpl, which does the
 * listening and sending. Copies of a handle share that one object, so closing one closes them all.
 * A default-constructed handle has no object behind it: its queries give neutral values, Close and
 * PrepareToSend do nothing, and Register throws.
 */
#include <QxTlk/Messenger.h>

#include "MessengerImpl.h"
#include "TlkMessages.h"

#include <QxMub/IllegalStateError_t.h>

namespace QxTlkMsg {

Messenger::Options& Messenger::Options::SendOnly(bool on) {
    m_sendOnly = on;
    return *this;
}

Messenger::Options& Messenger::Options::RegisterWithCb(bool on) {
    m_registerWithCb = on;
    return *this;
}

Messenger::Options& Messenger::Options::SetAuthenticationMethod(int method) {
    m_authenticationMethod = method;
    return *this;
}

Messenger::Options& Messenger::Options::SetApplicationInfo(const QxMubStr::String_t& name,
                                                           const QxMubStr::String_t& version) {
    m_appName = name;
    m_appVersion = version;
    return *this;
}

Messenger::Options& Messenger::Options::SetBasePath(const QxMubStr::String_t& path) {
    m_basePath = path;
    return *this;
}

// A null alias makes MessengerImpl fall back on CORE_ID from the configuration; an empty one
// counts as set.
Messenger::Options& Messenger::Options::SetKeyStore(const std::filesystem::path& directory,
                                                    const QxMubStr::String_t& alias) {
    m_keyStoreDirectory = directory;
    m_keyAlias = alias;
    return *this;
}

Messenger::Options& Messenger::Options::OnReservedIdentity(ReservedIdentityObserver observer) {
    m_reservedIdentity = std::move(observer);
    return *this;
}

Messenger::Messenger() = default;

Messenger::Messenger(const QxMubConfig::Configuration_t& configuration, const Options& options)
    : m_impl(std::make_shared<MessengerImpl>(configuration, options)) {}

Messenger::~Messenger() = default;
Messenger::Messenger(const Messenger&) = default;
Messenger& Messenger::operator=(const Messenger&) = default;

// Fails with ServerClosed on an empty handle, the same error that a closed messenger gives.
void Messenger::Register(const MessageHandler& handler, bool, int) {
    if (!m_impl) throw QxMubMsg::IllegalStateError_t(QxTlkCore::TlkError(QxTlkCore::TlkMsg::ServerClosed));
    m_impl->Register(handler);
}

void Messenger::Close() {
    if (m_impl) m_impl->Close();
}

void Messenger::PrepareToSend() const {
    if (m_impl) m_impl->PrepareToSend();
}

int Messenger::GetListenPort() const { return m_impl ? m_impl->GetListenPort() : 0; }

bool Messenger::IsSecure() const { return m_impl && m_impl->IsSecure(); }

// Returns a reference, so an empty handle needs a string that outlives the call.
const QxMubStr::String_t& Messenger::GetBasePath() const {
    static const QxMubStr::String_t kNone;
    return m_impl ? m_impl->GetBasePath() : kNone;
}

}  // namespace QxTlkMsg
