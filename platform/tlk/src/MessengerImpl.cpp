/*
 * Accepts HTTP requests and hands them to the handler mounted at their path, and posts requests to
 * other hosts through a pool of connections. The listener's callbacks enter Dispatch, which
 * settles who the caller is before a handler sees the message. Register and Dispatch share the
 * mount table under a reader-writer lock, while a second mutex orders Register against Close. The
 * TLS identity is loaded at first need and shared by the listener and the outgoing connections.
 */
#include "MessengerImpl.h"

#include "SOAPFault.h"
#include "TlkMessages.h"


#include <QxMub/ConfigNamespace_t.h>
#include <QxMub/ConnectException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/Log_t.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace QxTlkMsg {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;
using QxTlkCore::TlkTrace;
using QxTlkSoap::kClientFault;
using QxTlkSoap::kServerFault;

namespace {

constexpr std::size_t kMaxIdentityLength = 256;

// What a client may name itself (or a node) over plain HTTP: printable
// ASCII, so that it can never break a header, a log line or a document.
bool IsPrintableId(const std::string& id) {
    // An empty id passes, as do 256 characters, while 257 do not. Bytes from 0x80 up fail whether
    // char is signed or not: as negative values they miss the lower bound, as positive ones the
    // upper.
    return id.size() <= kMaxIdentityLength &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

void Fault(HttpOutbound& out, int status, const char* code, const QxMubMsg::Message_t& message) {
    out.status = status;
    out.contentType = "text/xml; charset=utf-8";
    out.body = QxTlkSoap::FaultBody(code, message);
}

// An alias set in the options wins, even an empty one; only a null alias sends the lookup to
// CORE_ID.
QxMubStr::String_t AliasFrom(const Messenger::Options& options) {
    if (!options.GetKeyAlias().IsNull()) return options.GetKeyAlias();
    QxMubStr::String_t coreId = QxMubConfig::ConfigNamespace_t("sec.core").Open().GetValue("CORE_ID");
    coreId.Trim();
    return coreId;
}

}  // namespace

MessengerImpl::MessengerImpl(const QxMubConfig::Configuration_t& configuration, const Messenger::Options& options)
    : m_options(options),
      m_settings(TransportSettings::From(configuration)),
      m_basePath(JoinPath(options.GetBasePath().Str(), "")),
      m_alias(AliasFrom(options)),
      m_pool([this](SSL_CTX& ctx, const std::string& peer) { return Identity()->SetupClient(ctx, peer); }) {
    // Comes after the member initializers because a request may reach Dispatch as soon as the
    // listener runs; until something is registered it gets a 404.
    if (!options.IsSendOnly()) Listen();
}

MessengerImpl::~MessengerImpl() { Close(); }

// The lock is held during the load, so concurrent first callers wait for one load instead of each
// doing their own.
std::shared_ptr<TlsIdentity> MessengerImpl::Identity() {
    std::lock_guard<std::mutex> lock(m_identityMutex);
    if (!m_identity) m_identity = TlsIdentity::Load(m_options.GetKeyStoreDirectory(), m_alias);
    return m_identity;
}

// A failed load leaves no identity behind, so the call loads it again and
// reports the failure where it always has.
void MessengerImpl::PrepareToSend() noexcept {
    try {
        // The process's first TLS context costs milliseconds (the library
        // fetches its ciphers and digests); the contexts made later reuse
        // what it fetched.
        SSL_CTX_free(SSL_CTX_new(TLS_client_method()));
        // Errors left in this thread's OpenSSL queue could be taken for the failure of a later TLS
        // call.
        ERR_clear_error();
        Identity();
    } catch (...) {
    }
}

void MessengerImpl::Listen() {
    const bool certificateInstalled =
        QxMubConfig::ConfigNamespace_t("sec.cm.certificates").Open().GetBool("CERT_INSTALLED", false);
    ListenerSettings settings;
    // Without a certificate nobody can be authenticated: serve this host only.
    settings.address = certificateInstalled ? m_settings.serverAddress : std::string("127.0.0.1");
    settings.port = m_settings.serverPort;
    settings.maxBody = m_settings.maxBody;
    settings.threads = m_settings.serverThreads;
    static_cast<ListenerLimits&>(settings) = m_settings;
    if (!m_options.GetApplicationName().IsEmpty()) {
        // Name "tool" and version "2.1" give "tool/2.1". A text that fails the check is dropped,
        // and listening goes on without it.
        settings.serverName = m_options.GetApplicationName().Str() + "/" + m_options.GetApplicationVersion().Str();
        if (!IsPrintableId(settings.serverName)) settings.serverName.clear();
    }
    // Both callbacks hold a plain pointer to this object, so the listener must be stopped before
    // the members go; the destructor does that through Close.
    auto dispatch = [this](HttpInbound&& in, HttpOutbound& out) { Dispatch(std::move(in), out); };
    auto errorBody = [this](int status, HttpOutbound& out) { ErrorBody(status, out); };
    if (certificateInstalled) {
        const std::shared_ptr<TlsIdentity> identity = Identity();
        ListenerTls tls;
        tls.setup = [identity](SSL_CTX& ctx) { return identity->SetupServer(ctx); };
        tls.peerIdentity = &TlsIdentity::VerifiedPeer;
        m_listener = std::make_unique<HttpListener>(settings, &tls, dispatch, errorBody);
    } else {
        m_listener = std::make_unique<HttpListener>(settings, nullptr, dispatch, errorBody);
    }
    std::ostringstream text;
    text << "Listening on " << (certificateInstalled ? "https://" : "http://") << settings.address << ":"
         << m_listener->GetPort() << m_basePath.Str();
    TlkTrace().DoTrace(QxTlkCore::kTraceInfo, QxMubStr::String_t(text.str()), __FILE__, __LINE__);
}

void MessengerImpl::Register(const MessageHandler& handler) {
    if (!handler) throw QxMubMsg::IllegalArgumentError_t(TlkError(TlkMsg::NullArgument) << 0);
    // Held to the end so that Close cannot run between the check and the insertion. m_closeMutex
    // is taken before m_mountsMutex; keep that order.
    std::lock_guard<std::mutex> closeLock(m_closeMutex);
    if (m_options.IsSendOnly() || m_closed || !m_listener) {
        throw QxMubMsg::IllegalStateError_t(TlkError(m_closed ? TlkMsg::ServerClosed : TlkMsg::SendOnly));
    }
    const std::string path = JoinPath(m_basePath.Str(), handler->GetBasePath().Str());
    std::unique_lock<std::shared_mutex> lock(m_mountsMutex);
    // emplace leaves an existing entry alone, so a second handler at the same path is refused and
    // the first stays mounted.
    if (!m_mounts.emplace(path, handler).second) {
        throw QxMubMsg::IllegalStateError_t(TlkError(TlkMsg::PathInUse) << path);
    }
}

void MessengerImpl::Close() {
    std::lock_guard<std::mutex> lock(m_closeMutex);
    if (!m_closed) {
        m_closed = true;
        if (m_listener) m_listener->Stop();
    }
    // Done on repeated calls too: Post does not look at m_closed, so connections may have been
    // pooled since.
    m_pool.Clear();
}

void MessengerImpl::Dispatch(HttpInbound&& in, HttpOutbound& out) {
    // The same normalization as in Register, so "/rpc/" finds a handler mounted at "/rpc". The
    // whole path must match: "/rpc/x" does not reach it.
    const std::string path = JoinPath(in.path, "");
    MessageHandler handler;
    {
        // The handler is copied out and the lock released before Handle runs, so a slow call does
        // not hold up Register.
        std::shared_lock<std::shared_mutex> lock(m_mountsMutex);
        const auto it = m_mounts.find(path);
        if (it != m_mounts.end()) handler = it->second;
    }
    if (!handler) return Fault(out, 404, kClientFault, TlkError(TlkMsg::UnknownPath) << path);

    InboundMessage message;
    if (in.secure) {
        if (!in.peerVerified) return Fault(out, 500, kClientFault, TlkError(TlkMsg::BadOriginator));
        message.originator = QxMubStr::String_t(in.peerIdentity);
        message.authenticated = true;
    } else {
        // Over plain HTTP the name is only the caller's claim, so the message is marked as not
        // authenticated. An empty name passes.
        if (!IsPrintableId(in.originatorHeader)) return Fault(out, 500, kClientFault, TlkError(TlkMsg::BadOriginator));
        message.originator = QxMubStr::String_t(in.originatorHeader);
        message.authenticated = false;
    }
    // Applies to both ways of naming the caller, and comes before a handler can act on the name.
    if (IsReservedIdentity(message.originator.Str())) return RefuseReservedIdentity(message.originator, path, out);
    if (!IsPrintableId(in.targetIdHeader)) return Fault(out, 500, kClientFault, TlkError(TlkMsg::BadTargetId));
    message.targetId = QxMubStr::String_t(in.targetIdHeader);
    message.path = QxMubStr::String_t(path);
    message.body = std::move(in.body);

    OutboundMessage answer;
    handler->Handle(message, answer);
    out.status = answer.status;
    out.body = std::move(answer.body);
}

// An impersonation attempt: the application log and the observer (the
// audit log of the server) learn of it before the caller is answered.
void MessengerImpl::RefuseReservedIdentity(const QxMubStr::String_t& identity, const std::string& path,
                                           HttpOutbound& out) const {
    const QxMubMsg::Message_t refusal = TlkError(TlkMsg::ForbiddenIdentity) << identity;
    // A failure to log must not keep the observer from being told or the caller from being
    // answered.
    try {
        QxMubLog::Log(refusal);
    } catch (...) {
    }
    if (const auto& observer = m_options.GetReservedIdentityObserver()) {
        try {
            observer(identity, QxMubStr::String_t(path));
        } catch (...) {
        }
    }
    Fault(out, 500, kClientFault, refusal);
}

// Turns the listener's status into a SOAP fault. 503 stays and is tested before the general case;
// 413 and the other codes from 500 up become 500; the rest keep their number, so 400 goes out as
// 400.
void MessengerImpl::ErrorBody(int status, HttpOutbound& out) const {
    if (status == 503) return Fault(out, 503, kServerFault, TlkError(TlkMsg::ServeFailed) << "the server is busy");
    if (status == 413) {
        return Fault(out, 500, kClientFault,
                     TlkError(TlkMsg::RequestTooLarge) << static_cast<unsigned long long>(m_settings.maxBody));
    }
    if (status >= 500) return Fault(out, 500, kServerFault, TlkError(TlkMsg::ServeFailed) << "internal error");
    Fault(out, status, kClientFault, TlkError(TlkMsg::HttpRefused) << status);
}

HttpAnswer MessengerImpl::Post(const QxMubNet::URI_t& uri, int defaultPort, const QxMubStr::String_t& targetId,
                               HttpBody body, const HttpCallLimits& limits) {
    const std::string& scheme = uri.GetScheme().Str();
    if (uri.IsNull() || (scheme != "http" && scheme != "https")) {
        throw QxMubNet::ConnectException_t(TlkError(TlkMsg::BadAddress) << uri.ToString());
    }
    if (!IsPrintableId(targetId.Str())) throw QxMubMsg::IllegalArgumentError_t(TlkError(TlkMsg::BadTargetId));
    HttpEndpoint endpoint;
    endpoint.secure = scheme == "https";
    endpoint.host = uri.GetHost().Str();
    endpoint.port = uri.GetPort() > 0 ? uri.GetPort() : defaultPort;
    if (endpoint.secure) endpoint.expectedPeer = targetId.Str();
    std::string path = uri.GetPath().Str();
    if (!uri.GetQuery().IsNull()) path += "?" + uri.GetQuery().Str();

    HttpHeaders headers{{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}};
    if (!targetId.IsEmpty()) headers.emplace_back("X-Qx-Target-Id", targetId.Str());
    // Over TLS the certificate names the caller, so the id is sent over plain HTTP only. An empty
    // or unprintable alias is left out and the request goes without it.
    if (!endpoint.secure && !m_alias.IsEmpty() && IsPrintableId(m_alias.Str())) {
        headers.emplace_back("X-Qx-Originator", m_alias.Str());
    }
    return m_pool.Post(endpoint, path, headers, std::move(body), limits);
}

std::string MessengerImpl::JoinPath(const std::string& first, const std::string& second) {
    std::string joined;
    for (const std::string* part : {&first, &second}) {
        std::size_t pos = 0;
        // Runs once past the last slash, so a final segment without one is taken too. In "/a//b"
        // the segments are empty, "a", empty and "b", which gives "/a/b".
        while (pos <= part->size()) {
            std::size_t next = part->find('/', pos);
            if (next == std::string::npos) next = part->size();
            if (next > pos) joined += "/" + part->substr(pos, next - pos);
            pos = next + 1;
        }
    }
    return joined.empty() ? std::string("/") : joined;
}

bool MessengerImpl::IsReservedIdentity(const std::string& identity) {
    QxMubStr::String_t trimmed(identity);
    trimmed.Trim();
    if (!trimmed.IsEmpty() && trimmed[0] == '@') return true;
    return trimmed.ToLower() == QxMubStr::String_t("conf.cluster");
}

}  // namespace QxTlkMsg
