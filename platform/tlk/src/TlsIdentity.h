#pragma once
// What TLS needs of the key store: the key entry a messenger presents (its
// certificate and private key) and the trusted issuers that peers must be
// certified by. Read once, when the messenger first needs TLS; shared by
// every connection of that messenger.

#include <QxMub/String_t.h>
#include <QxSecCore/Key.h>
#include <QxSecCore/X509Certificate.h>

#include <openssl/types.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace QxTlkMsg {

class TlsIdentity {
public:
    // The key entry alias of the key store in directory (empty: the node's
    // key store). Raises QxMubNet::ConnectException_t when the entry or its
    // key cannot be read.
    static std::shared_ptr<TlsIdentity> Load(const std::filesystem::path& directory,
                                             const QxMubStr::String_t& alias);

    // Server context: present the entry, demand a client certificate from
    // a trusted issuer.
    bool SetupServer(SSL_CTX& ctx) const;
    // Client context: present the entry, accept only a server certified by
    // a trusted issuer and, when expectedPeer is not empty, whose subject CN
    // is expectedPeer.
    bool SetupClient(SSL_CTX& ctx, const std::string& expectedPeer);

    // The subject CN of the peer certificate that the handshake verified;
    // empty when there is none.
    static std::string VerifiedPeer(const SSL* ssl);

    // Why the last client handshake on this thread refused the server's
    // certificate (a chain error, or a CN that is not the expected peer);
    // empty when it refused none since the last call. Clears it.
    static std::string TakeVerifyFailure();

    TlsIdentity() = default;  // use Load

private:
    bool SetupCommon(SSL_CTX& ctx) const;

    QxSecCore::X509Certificate m_certificate;
    QxSecCore::Key m_key;
    std::vector<QxSecCore::X509Certificate> m_trusted;
    // Expected peer names handed to contexts; the set keeps them alive (and
    // at fixed addresses) as long as the identity.
    std::mutex m_peersMutex;
    std::set<std::string> m_expectedPeers;
};

}  // namespace QxTlkMsg
