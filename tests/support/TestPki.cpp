/*
 * Builds certificates with OpenSSL in memory and writes them, with their keys, as PEM files below
 * dataRoot/ks. MakeCa and Issue each take the next pooled key, let MakeCertificate build and sign,
 * and keep the result in identities_ under its CN. An issuer must exist before anything it signs,
 * because Issue looks it up there. No certificate or key reaches the disk until WriteKeyEntry or
 * WriteTrusted runs. The key pools and the serial counter belong to the whole process, each behind
 * its own mutex.
 */
#include "TestPki.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace QxTest {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("TestPki: " + what); }

struct X509Deleter { void operator()(X509* p) const { X509_free(p); } };
struct BioDeleter { void operator()(BIO* p) const { BIO_free(p); } };
struct ExtDeleter { void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); } };

// Keys are the slow part of making a PKI; one pool per key type, handed
// out in the same order to every TestPki of the process.
QxSecCore::Key PooledKey(KeyType type, std::size_t index) {
  static std::mutex mutex;
  static std::vector<QxSecCore::Key> pools[2];
  // Held while keys are generated too, so that two threads asking for the same index get the same
  // key.
  std::lock_guard lock(mutex);
  std::vector<QxSecCore::Key>& pool = pools[type == KeyType::Rsa ? 0 : 1];
  while (pool.size() <= index) pool.push_back(TestPki::NewKey(type));
  // Returned by value under the lock: a later push_back may move the pool's elements, which would
  // leave a reference dangling.
  return pool[index];
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The "hash" form of the subject key identifier is computed from the certificate set here.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, ExtDeleter> ext(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  // X509_add_ext adds a copy, so ext still has to be freed here; -1 appends.
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) Fail("extension");
}

QxSecCore::X509Certificate MakeCertificate(const std::string& cn, const QxSecCore::Key& subjectKey,
                                           X509* issuerCert, const QxSecCore::Key& issuerKey,
                                           Validity validity, bool isCa,
                                           const std::vector<std::string>& moreCns = {}) {
  std::unique_ptr<X509, X509Deleter> cert(X509_new());
  if (!cert) Fail("X509_new");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  static std::mutex serialMutex;
  static long serial = 1000;
  {
    std::lock_guard lock(serialMutex);
    // Raised before use, so the first certificate gets 1001. No serial repeats within the process,
    // even between CAs of the same name in different TestPki objects.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
  }
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("QxConf tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // Position -1 with set 0 appends each entry as an RDN of its own, so cn stays the first CN and
  // the others follow in order.
  for (const std::string& more : moreCns)
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(more.c_str()), -1, -1, 0);
  X509* issuer = issuerCert ? issuerCert : cert.get();
  // The name is copied, so a self-signed certificate needs its subject complete by now.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
  // The null time means now: kExpiredPeriod runs from 48 to 24 hours ago.
  X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, validity.notBeforeSeconds, nullptr);
  X509_time_adj_ex(X509_getm_notAfter(cert.get()), 0, validity.notAfterSeconds, nullptr);
  // Must precede the extensions, since the subject key identifier hashes this key.
  X509_set_pubkey(cert.get(), subjectKey.Native());
  AddExtension(cert.get(), issuer, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "CA:FALSE");
  AddExtension(cert.get(), issuer, NID_key_usage,
               isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  AddExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
  // Comes last because the signature covers all fields set above. Success is the signature's
  // length, not 1.
  if (X509_sign(cert.get(), issuerKey.Native(), EVP_sha256()) <= 0) Fail("X509_sign");
  return QxSecCore::X509Certificate::Adopt(cert.release());
}

void WriteFile(const fs::path& path, const std::string& content, fs::perms perms) {
  fs::create_directories(path.parent_path());
  // Removing an old file first means a new one is created, whatever the old one's mode; a symbolic
  // link is replaced, not followed.
  fs::remove(path);
  {
    std::ofstream out(path, std::ios::binary);
    if (!out) Fail("cannot write " + path.string());
    // Restrict before the secret goes in.
    fs::permissions(path, perms);
    out << content;
    if (!out) Fail("cannot write " + path.string());
  }
}

std::string PrivateKeyPem(const QxSecCore::Key& key) {
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.Native(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    Fail("PEM_write_bio_PrivateKey");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  // Copies the text out, as data points into memory that goes with the BIO.
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

TestPki::TestPki(const std::filesystem::path& dataRoot, KeyType type)
    : type_(type), keyStore_(dataRoot / "ks") {
  fs::create_directories(keyStore_);
}

QxSecCore::Key TestPki::NewKey(KeyType type) {
  // The arguments are variadic and OpenSSL reads the RSA size as size_t, so a plain int would not
  // do.
  EVP_PKEY* key = type == KeyType::Rsa ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048))
                                       : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (!key) Fail("key generation");
  return QxSecCore::Key(key, QxSecCore::Key::Kind::Private);
}

// In a new TestPki, MakeStandard takes indexes 0 to 5: the two CAs, then the four issued
// identities.
QxSecCore::Key TestPki::NextKey() { return PooledKey(type_, keysUsed_++); }

void TestPki::MakeStandard() {
  MakeCa(kCa);
  MakeCa(kUntrustedCa);
  Issue(kSigner, kCa);
  Issue(kNoRight, kCa);
  Issue(kExpired, kCa, kExpiredPeriod);
  Issue(kUntrusted, kUntrustedCa);
  WriteTrusted(kCa);
  for (const char* alias : {kSigner, kNoRight, kExpired, kUntrusted}) WriteKeyEntry(alias);
}

const TestIdentity& TestPki::MakeCa(const std::string& cn, Validity validity) {
  QxSecCore::Key key = NextKey();
  TestIdentity identity{MakeCertificate(cn, key, nullptr, key, validity, true), key};
  // The reference points into the map and survives later insertions; making the same CN again
  // overwrites what it refers to.
  return identities_[cn] = identity;
}

const TestIdentity& TestPki::Issue(const std::string& cn, const std::string& issuer, Validity validity,
                                   const std::vector<std::string>& moreCns) {
  const TestIdentity& ca = Get(issuer);
  QxSecCore::Key key = NextKey();
  TestIdentity identity{
      MakeCertificate(cn, key, ca.certificate.Native(), ca.privateKey, validity, false, moreCns), key};
  return identities_[cn] = identity;
}

const TestIdentity& TestPki::Get(const std::string& cn) const {
  auto it = identities_.find(cn);
  if (it == identities_.end()) Fail("no identity " + cn);
  return it->second;
}

void TestPki::WriteKeyEntry(const std::string& alias, const TestIdentity& identity) const {
  WriteFile(keyStore_ / (alias + ".crt"), identity.certificate.ToPem(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // Only the owner may read the private key, unlike the certificate.
  WriteFile(keyStore_ / (alias + ".key"), PrivateKeyPem(identity.privateKey),
            fs::perms::owner_read | fs::perms::owner_write);
}

void TestPki::WriteTrusted(const std::string& fileName, const TestIdentity& identity) const {
  WriteFile(keyStore_ / "trusted" / (fileName + ".crt"), identity.certificate.ToPem(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

}  // namespace QxTest
