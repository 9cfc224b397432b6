// A throw-away PKI for tests: keys, a certificate authority, certificates
// it issues (valid now, expired, not yet valid), and the key store layout the
// security library reads (ks/<alias>.crt, ks/<alias>.key, ks/trusted/).
//
//   QxTest::TestPki pki(dataRoot, QxTest::KeyType::Ec);
//   pki.MakeStandard();   // the usual cast, see the names below
//   QxSecCore::KeyStore store(pki.KeyStoreDirectory());
//
// Keys come from a per-process pool (one sequence per key type), so that
// many fixtures cost only the first one's key generation; within one
// TestPki every identity has its own key.
#pragma once

#include <QxSecCore/Key.h>
#include <QxSecCore/X509Certificate.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace QxTest {

enum class KeyType { Rsa, Ec };

struct Validity {
  long notBeforeSeconds;  // relative to now
  long notAfterSeconds;
};
inline constexpr Validity kValidNow{-3600, 365L * 24 * 3600};
inline constexpr Validity kExpiredPeriod{-2L * 24 * 3600, -24L * 3600};
inline constexpr Validity kFuturePeriod{24L * 3600, 2L * 24 * 3600};

struct TestIdentity {
  QxSecCore::X509Certificate certificate;
  QxSecCore::Key privateKey;
};

class TestPki {
 public:
  // The names MakeStandard gives its entries.
  static constexpr const char* kCa = "QxTest CA";             // trusted CA
  static constexpr const char* kSigner = "signer01";          // issued by kCa, valid
  static constexpr const char* kNoRight = "norights01";       // issued by kCa, valid; grant it nothing
  static constexpr const char* kExpired = "expired01";        // issued by kCa, expired
  static constexpr const char* kUntrustedCa = "QxTest Rogue CA";  // a CA not in trusted/
  static constexpr const char* kUntrusted = "untrusted01";    // issued by kUntrustedCa

  // Entries are written below dataRoot/ks, made as needed.
  explicit TestPki(const std::filesystem::path& dataRoot, KeyType type = KeyType::Rsa);

  // kCa written as trusted; kSigner, kNoRight, kExpired and kUntrusted as
  // key entries. kUntrustedCa is made but written nowhere.
  void MakeStandard();

  // A self-signed CA certificate with subject CN cn.
  const TestIdentity& MakeCa(const std::string& cn, Validity validity = kValidNow);
  // A certificate for cn issued by the identity named issuer.
  // moreCns are further CN entries of the subject, after cn.
  const TestIdentity& Issue(const std::string& cn, const std::string& issuer,
                            Validity validity = kValidNow, const std::vector<std::string>& moreCns = {});

  void WriteKeyEntry(const std::string& alias, const TestIdentity& identity) const;
  void WriteKeyEntry(const std::string& name) const { WriteKeyEntry(name, Get(name)); }
  void WriteTrusted(const std::string& fileName, const TestIdentity& identity) const;
  void WriteTrusted(const std::string& name) const { WriteTrusted(name, Get(name)); }

  // An identity made by this PKI, by CN.
  const TestIdentity& Get(const std::string& cn) const;

  KeyType GetKeyType() const { return type_; }
  std::filesystem::path KeyStoreDirectory() const { return keyStore_; }

  // A key of the given type, fresh from OpenSSL (not from the pool).
  static QxSecCore::Key NewKey(KeyType type);

 private:
  QxSecCore::Key NextKey();

  KeyType type_;
  std::filesystem::path keyStore_;
  std::map<std::string, TestIdentity> identities_;
  std::size_t keysUsed_ = 0;
};

}  // namespace QxTest
