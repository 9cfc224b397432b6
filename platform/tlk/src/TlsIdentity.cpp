/*
 * Sets up TLS contexts with one key store entry and its trusted issuers, and checks who the peer
 * is. Load reads the entry; SetupServer and SetupClient both build on SetupCommon and then differ
 * in how they verify the peer. On the client side the handshake calls VerifyExpectedPeer, which
 * leaves its reason for a refusal in a thread-local string, so TakeVerifyFailure must run on the
 * thread that did the handshake. On the server side any CN passes the handshake, and VerifiedPeer
 * reads it afterwards.
 */
#include "TlsIdentity.h"

#include "PrivateKeyCache.h"
#include "TlkMessages.h"

#include <QxMub/ConnectException_t.h>
#include <QxMub/Exception_t.h>
#include <QxMub/TextEscape.h>
#include <QxSecCore/KeyStore.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace QxTlkMsg {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;

namespace {

constexpr unsigned char kSessionContext[] = "qxtlk";

// The subject CN; empty when the certificate names none or more than one,
// since which of two names is the identity would be a guess.
std::string CommonName(X509* cert) {
    if (cert == nullptr) return {};
    const X509_NAME* subject = X509_get_subject_name(cert);
    const int first = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    // The second search starts after the first hit, so a result of 0 or more means a second CN.
    if (first < 0 || X509_NAME_get_index_by_NID(subject, NID_commonName, first) >= 0) return {};
    // The extra reference goes to the adopting object; the caller's own stays valid, and
    // VerifiedPeer still frees its own afterwards.
    if (X509_up_ref(cert) != 1) return {};
    try {
        return QxSecCore::X509Certificate::Adopt(cert).GetSubjectCN().Str();
    } catch (const QxMubMsg::Exception_t&) {
        return {};
    }
}

// Why the last handshake of this thread refused the peer; OpenSSL's own
// error says only "certificate verify failed".
thread_local std::string t_verifyFailure;

// At the end of the chain check: the leaf must name the expected peer.
int VerifyExpectedPeer(int preverified, X509_STORE_CTX* store) {
    if (preverified != 1) {
        t_verifyFailure = X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
        return 0;
    }
    // OpenSSL calls this for the certificates of the chain, with the leaf at depth 0. An issuer at
    // depth 1 or above passes here without a name check.
    if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (ssl == nullptr) return 0;
    const auto* expected = static_cast<const std::string*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    // Without an expected name, a valid chain is enough.
    if (expected == nullptr || expected->empty()) return 1;
    const std::string presented = CommonName(X509_STORE_CTX_get_current_cert(store));
    if (presented == *expected) return 1;
    t_verifyFailure = presented.empty()
                          ? "the node's certificate names no single CN, the target id is '" +
                                QxMubStr::EscapeControl(*expected) + "'"
                          : "the node's certificate names '" + QxMubStr::EscapeControl(presented) +
                                "', not the target id '" + QxMubStr::EscapeControl(*expected) + "'";
    // Without this the verify result would still stand at OK although the name was refused.
    X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
    return 0;
}

}  // namespace

std::shared_ptr<TlsIdentity> TlsIdentity::Load(const std::filesystem::path& directory,
                                               const QxMubStr::String_t& alias) {
    auto identity = std::make_shared<TlsIdentity>();
    try {
        const QxSecCore::KeyStore store = directory.empty() ? QxSecCore::KeyStore() : QxSecCore::KeyStore(directory);
        store.GetCertificate(alias, identity->m_certificate);
        identity->m_key = PrivateKeyCache::Load(store, alias);
        identity->m_trusted = store.GetTrustedCertificates();
    } catch (const QxMubMsg::Exception_t& e) {
        // Key store errors become a connection error that carries the alias as %1 and the reason
        // as %2.
        throw QxMubNet::ConnectException_t(TlkError(TlkMsg::NoNodeCertificate)
                                           << alias << QxMubStr::String_t(e.what()));
    }
    return identity;
}

// On false the context is left partly set up and must not be used.
bool TlsIdentity::SetupCommon(SSL_CTX& ctx) const {
    SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    if (SSL_CTX_use_certificate(&ctx, m_certificate.Native()) != 1 ||
        SSL_CTX_use_PrivateKey(&ctx, m_key.Native()) != 1 || SSL_CTX_check_private_key(&ctx) != 1) {
        // Errors left in this thread's queue could be mistaken for those of a later TLS call.
        ERR_clear_error();
        return false;
    }
    X509_STORE* trusted = X509_STORE_new();
    if (trusted == nullptr) return false;
    for (const auto& cert : m_trusted) {
        // A certificate that cannot be added is skipped and the rest still count. With none added,
        // no peer's chain verifies.
        if (X509_STORE_add_cert(trusted, cert.Native()) != 1) ERR_clear_error();
    }
    SSL_CTX_set_cert_store(&ctx, trusted);  // the context owns it now
    return true;
}

bool TlsIdentity::SetupServer(SSL_CTX& ctx) const {
    if (!SetupCommon(ctx)) return false;
    SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    // Resumed sessions keep the verified client; OpenSSL refuses them
    // without a session context.
    return SSL_CTX_set_session_id_context(&ctx, kSessionContext, sizeof(kSessionContext) - 1) == 1;
}

bool TlsIdentity::SetupClient(SSL_CTX& ctx, const std::string& expectedPeer) {
    if (!SetupCommon(ctx)) return false;
    const std::string* kept = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_peersMutex);
        // A name already in the set yields the existing element, so contexts for the same peer
        // share one string. The context keeps only this pointer, so the identity must outlive it.
        kept = &*m_expectedPeers.insert(expectedPeer).first;
    }
    SSL_CTX_set_app_data(&ctx, const_cast<std::string*>(kept));
    SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER, VerifyExpectedPeer);
    return true;
}

std::string TlsIdentity::TakeVerifyFailure() {
    std::string failure;
    failure.swap(t_verifyFailure);
    return failure;
}

std::string TlsIdentity::VerifiedPeer(const SSL* ssl) {
    // The result is also X509_V_OK when the peer sent no certificate, hence the null check below.
    if (ssl == nullptr || SSL_get_verify_result(ssl) != X509_V_OK) return {};
    X509* peer = SSL_get1_peer_certificate(ssl);
    if (peer == nullptr) return {};
    std::string name = CommonName(peer);
    X509_free(peer);
    return name;
}

}  // namespace QxTlkMsg
