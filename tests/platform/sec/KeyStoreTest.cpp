#include <QxSecCore/KeyStore.h>
#include <QxSecCore/SecCoreException.h>
#include <QxSecCore/Signature.h>

#include "ScopedEnv.h"
#include "TestPki.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <openssl/x509_vfy.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using QxMubStr::String_t;
using QxSecCore::EntryNotFoundException;
using QxSecCore::KeyStore;
using QxSecCore::KeyStoreException;
using QxTest::TestPki;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The exact kind matters: callers tell "no such entry" from "store broken".
template <class Call>
void ExpectStoreError(Call call, bool notFound) {
  try {
    call();
    ADD_FAILURE() << "no exception";
  } catch (const EntryNotFoundException&) {
    EXPECT_TRUE(notFound) << "entry not found, expected an unreadable store";
  } catch (const KeyStoreException&) {
    EXPECT_FALSE(notFound) << "unreadable store, expected entry not found";
  }
}

class KeyStoreTest : public ::testing::Test {
 protected:
  KeyStoreTest() : pki_(dir_.Path(), QxTest::KeyType::Ec) { pki_.MakeStandard(); }
  fs::path Ks() const { return pki_.KeyStoreDirectory(); }

  QxTest::TempDir dir_;
  TestPki pki_;
};

TEST_F(KeyStoreTest, KeyEntryCertificateAndKeyBelongTogether) {
  KeyStore store(Ks());
  QxSecCore::X509Certificate cert;
  QxSecCore::Key key;
  store.GetCertificate(TestPki::kSigner, cert);
  store.GetPrivateKey(TestPki::kSigner, key);
  EXPECT_EQ(cert.GetSubjectCN(), String_t(TestPki::kSigner));
  EXPECT_TRUE(key.IsPrivate());
  EXPECT_TRUE(store.IsKeyEntry(TestPki::kSigner));

  QxSecCore::Signature signer;
  signer.InitSign(key);
  signer.Update(QxMubArray::CharArray_t("policy data"));
  QxMubArray::CharArray_t signature;
  signer.Sign(signature);
  QxSecCore::Signature verifier;
  verifier.InitVerify(cert.GetPublicKey());
  verifier.Update(QxMubArray::CharArray_t("policy data"));
  EXPECT_TRUE(verifier.Verify(signature));
}

TEST_F(KeyStoreTest, TrustedEntriesAreNamedByTheirSubjectCN) {
  KeyStore store(Ks());
  EXPECT_TRUE(store.IsTrustedCertEntry(TestPki::kCa));
  EXPECT_FALSE(store.IsTrustedCertEntry(TestPki::kUntrustedCa));
  EXPECT_FALSE(store.IsTrustedCertEntry(TestPki::kSigner));  // a key entry is not trusted
  EXPECT_FALSE(store.IsTrustedCertEntry(""));

  // A file of another name is found by its content; a file named after a
  // CN it does not hold is not that entry.
  pki_.MakeCa("Second CA");
  pki_.WriteTrusted("second", pki_.Get("Second CA"));
  pki_.WriteTrusted("Impostor CA", pki_.Get(TestPki::kUntrustedCa));
  EXPECT_TRUE(store.IsTrustedCertEntry("Second CA"));
  EXPECT_FALSE(store.IsTrustedCertEntry("Impostor CA"));
  EXPECT_TRUE(store.IsTrustedCertEntry(TestPki::kUntrustedCa));

  QxSecCore::X509Certificate issuer;
  store.GetCertificate("Second CA", issuer);
  EXPECT_EQ(issuer.GetSubjectCN(), String_t("Second CA"));
}

TEST_F(KeyStoreTest, ReplacedFileShowsAtOnce) {
  KeyStore store(Ks());
  auto encoded = [&](const char* name) {
    QxSecCore::X509Certificate cert;
    store.GetCertificate(name, cert);
    QxMubArray::CharArray_t der;
    cert.GetEncoded(der);
    return der;
  };
  const QxMubArray::CharArray_t before = encoded(TestPki::kCa);
  pki_.WriteTrusted(TestPki::kCa, pki_.MakeCa(TestPki::kCa));  // same name, same CN, new key
  QxMubArray::CharArray_t written;
  pki_.Get(TestPki::kCa).certificate.GetEncoded(written);
  EXPECT_NE(before, written);
  EXPECT_EQ(encoded(TestPki::kCa), written);

  pki_.WriteTrusted(TestPki::kCa, pki_.Get(TestPki::kUntrustedCa));
  EXPECT_FALSE(store.IsTrustedCertEntry(TestPki::kCa));
}

TEST_F(KeyStoreTest, BrokenTrustedFileHidesNoOtherEntry) {
  pki_.MakeCa("Second CA");
  pki_.WriteTrusted("second", pki_.Get("Second CA"));
  Write(Ks() / "trusted" / "aaa-broken.crt", "not a certificate");
  KeyStore store(Ks());
  EXPECT_TRUE(store.IsTrustedCertEntry("Second CA"));
  EXPECT_THROW(store.GetTrustedCertificates(), KeyStoreException);
}

TEST_F(KeyStoreTest, MissingEntriesAreNotFound) {
  KeyStore store(Ks());
  QxSecCore::X509Certificate cert;
  QxSecCore::Key key;
  for (const char* name : {"nobody", "../ks/signer01", "", ".", "trusted/QxTest CA", TestPki::kUntrustedCa}) {
    SCOPED_TRACE(name);
    ExpectStoreError([&] { store.GetCertificate(name, cert); }, true);
    ExpectStoreError([&] { store.GetPrivateKey(name, key); }, true);
  }
  // A trusted entry has no private key.
  ExpectStoreError([&] { store.GetPrivateKey(TestPki::kCa, key); }, true);
  ExpectStoreError([&] { store.GetCertificatePath("nobody"); }, true);
}

TEST_F(KeyStoreTest, UnreadableStoreOrEntryIsNoMissingEntry) {
  // The process runs as root in CI, so modes cannot make a file unreadable:
  // a directory, a missing or a misplaced store stands for it.
  ExpectStoreError([&] { KeyStore store(dir_ / "absent"); }, false);
  Write(dir_ / "plainfile", "x");
  ExpectStoreError([&] { KeyStore store(dir_ / "plainfile"); }, false);

  KeyStore store(Ks());
  QxSecCore::X509Certificate cert;
  QxSecCore::Key key;
  Write(Ks() / "broken.crt", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  ExpectStoreError([&] { store.GetCertificate("broken", cert); }, false);

  fs::create_directories(Ks() / "dir.crt");
  ExpectStoreError([&] { store.GetCertificate("dir", cert); }, false);

  Write(Ks() / "garbled.key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  fs::permissions(Ks() / "garbled.key", fs::perms::owner_read | fs::perms::owner_write);
  ExpectStoreError([&] { store.GetPrivateKey("garbled", key); }, false);
}

TEST_F(KeyStoreTest, PrivateKeyOpenToOthersIsRefused) {
  KeyStore store(Ks());
  QxSecCore::Key key;
  fs::permissions(Ks() / (std::string(TestPki::kSigner) + ".key"), fs::perms::group_read,
                  fs::perm_options::add);
  ExpectStoreError([&] { store.GetPrivateKey(TestPki::kSigner, key); }, false);
  EXPECT_TRUE(key.IsNull());
}

TEST_F(KeyStoreTest, DefaultStoreIsBelowTheDataRoot) {
  QxTest::ScopedEnv root("QX_DATA_DIR", dir_.Path().string());
  EXPECT_EQ(KeyStore::DefaultDirectory(), Ks());
  KeyStore store;
  EXPECT_TRUE(store.IsTrustedCertEntry(TestPki::kCa));

  QxTest::TempDir empty;
  QxTest::ScopedEnv other("QX_DATA_DIR", empty.Path().string());
  EXPECT_THROW(KeyStore{}, KeyStoreException);
}

TEST_F(KeyStoreTest, TrustStoreVerifiesPeersIssuedByTrustedCAs) {
  KeyStore store(Ks());
  QxSecCore::X509StorePtr trust = store.NewTrustStore();
  auto verifies = [&](const char* cn) {
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, trust.get(), pki_.Get(cn).certificate.Native(), nullptr);
    bool ok = X509_verify_cert(context) == 1;
    X509_STORE_CTX_free(context);
    return ok;
  };
  EXPECT_TRUE(verifies(TestPki::kSigner));
  EXPECT_FALSE(verifies(TestPki::kUntrusted));
  EXPECT_FALSE(verifies(TestPki::kExpired));

  EXPECT_EQ(store.GetCertificatePath(TestPki::kSigner), Ks() / "signer01.crt");
  EXPECT_EQ(store.GetPrivateKeyPath(TestPki::kSigner), Ks() / "signer01.key");
  EXPECT_EQ(store.GetTrustedCertificates().size(), 1u);
}

}  // namespace
