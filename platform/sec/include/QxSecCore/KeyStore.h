// The node's key store: a directory (ks/ below the data root) holding
//   <alias>.crt          PEM certificate of a key entry
//   <alias>.key          PEM private key of that entry, mode 0600, unencrypted
//   trusted/<name>.crt   trusted certificates (issuers), named by subject CN
// A trusted entry's name is the subject common name of its certificate; a
// file named after that CN is found at once, any other *.crt file of
// trusted/ by its content.
//
// Errors come in two kinds that callers tell apart: EntryNotFoundException
// when the store holds no such entry, KeyStoreException (its base) when the
// store or an entry's file cannot be read or holds no usable content.
// The store reads its files on every query, so changes show at once (a
// certificate is parsed again only when its file's bytes change); it keeps
// no state but its directory and may be shared between threads.
#pragma once

#include "QxSecCore/Key.h"
#include "QxSecCore/X509Certificate.h"

#include <QxMub/String_t.h>

#include <openssl/types.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace QxSecCore {

struct X509StoreFree { void operator()(X509_STORE* store) const; };
using X509StorePtr = std::unique_ptr<X509_STORE, X509StoreFree>;

class KeyStore {
 public:
  // The node's key store; KeyStoreException when its directory cannot be read.
  KeyStore();
  // A key store in the given directory (tests, tools); same checks.
  explicit KeyStore(const std::filesystem::path& directory);

  // The node's key store directory: ks/ below the data root.
  static std::filesystem::path DefaultDirectory();

  const std::filesystem::path& GetDirectory() const { return directory_; }

  bool IsTrustedCertEntry(const QxMubStr::String_t& name) const;
  bool IsKeyEntry(const QxMubStr::String_t& alias) const;

  // The certificate of the trusted entry of that name, else of the key
  // entry of that alias.
  void GetCertificate(const QxMubStr::String_t& name, X509Certificate& out) const;
  // The private key of the key entry of that alias.
  void GetPrivateKey(const QxMubStr::String_t& alias, Key& out) const;

  // For TLS set-up: the files of a key entry (EntryNotFoundException when
  // either is missing), and the trusted certificates.
  std::filesystem::path GetCertificatePath(const QxMubStr::String_t& alias) const;
  std::filesystem::path GetPrivateKeyPath(const QxMubStr::String_t& alias) const;
  std::vector<X509Certificate> GetTrustedCertificates() const;
  // A new OpenSSL store holding every trusted certificate, to verify peers
  // with (e.g. SSL_CTX_set_cert_store, which takes it over: release() it).
  X509StorePtr NewTrustStore() const;

 private:
  // Empty for an alias that cannot name an entry.
  std::filesystem::path KeyEntryFile(const QxMubStr::String_t& alias, const char* suffix) const;
  std::filesystem::path ExistingKeyEntryFile(const QxMubStr::String_t& alias, const char* suffix) const;
  std::filesystem::path TrustedDirectory() const { return directory_ / "trusted"; }
  bool FindTrusted(const QxMubStr::String_t& name, X509Certificate* out) const;

  std::filesystem::path directory_;
};

}  // namespace QxSecCore
