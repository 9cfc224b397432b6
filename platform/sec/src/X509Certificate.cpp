/*
 * Wraps one OpenSSL certificate, which it reads from DER or PEM, examines and writes back. Copies
 * share the same X509, and the last one frees it. An object may also hold none, so the methods
 * that need one go through Checked, which raises rather than hand null to OpenSSL. Other failures
 * raise with OpenSSL's reasons, except in the yes-or-no checks, which answer false and empty the
 * error queue.
 */
#include "QxSecCore/X509Certificate.h"

#include "OpenSsl.h"
#include "SecMessages.h"
#include "QxSecCore/SecCoreException.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>

namespace QxSecCore {

namespace {
std::shared_ptr<X509> Share(X509* cert) {
  return std::shared_ptr<X509>(cert, [](X509* p) { X509_free(p); });
}
}  // namespace

// Takes over the caller's reference; null makes an object without a certificate.
X509Certificate::X509Certificate(X509* adopted) {
  if (adopted) cert_ = Share(adopted);
}

X509Certificate::X509Certificate(const QxMubArray::CharArray_t& der) {
  if (der.Size() == 0 || der.Size() > static_cast<std::size_t>(LONG_MAX))
    Raise<CertificateException>(Msg::kCertificateBytes, "no bytes");
  const unsigned char* cursor = der.Data();
  Ossl::X509Ptr cert(d2i_X509(nullptr, &cursor, static_cast<long>(der.Size())));
  if (!cert) Raise<CertificateException>(Msg::kCertificateBytes, Ossl::TakeErrors());
  // d2i_X509 moves cursor past what it parsed. A 900-byte certificate in 904 bytes leaves it 4
  // short of the end, and the input is refused.
  if (cursor != der.Data() + der.Size())
    Raise<CertificateException>(Msg::kCertificateBytes, "bytes after the certificate");
  cert_ = Share(cert.release());
}

X509Certificate X509Certificate::Adopt(X509* cert) { return X509Certificate(cert); }

X509Certificate X509Certificate::FromPem(const std::string& pem) {
  Ossl::X509Ptr cert = Ossl::CertificateFromPem(pem);
  if (!cert) Raise<CertificateException>(Msg::kCertificateBytes, Ossl::TakeErrors());
  return X509Certificate(cert.release());
}

X509* X509Certificate::Checked() const {
  if (!cert_) Raise<CertificateException>(Msg::kNullCertificate);
  return cert_.get();
}

bool X509Certificate::CheckValidity() const { return CheckValidity(std::time(nullptr)); }

bool X509Certificate::CheckValidity(std::time_t at) const {
  X509* cert = Checked();
  // X509_cmp_time: -1 when the time lies before `at`, 1 after, 0 on error.
  int notBefore = X509_cmp_time(X509_get0_notBefore(cert), &at);
  int notAfter = X509_cmp_time(X509_get0_notAfter(cert), &at);
  if (notBefore == 0 || notAfter == 0) {
    Ossl::TakeErrors();
    return false;
  }
  // X509_cmp_time gives -1 for equal times too. With notBefore 1000 and notAfter 2000, the time
  // 1000 is therefore valid and 2000 is not.
  return notBefore < 0 && notAfter > 0;
}

QxMubStr::String_t X509Certificate::GetSubjectCN() const {
  return QxMubStr::String_t(Ossl::CommonName(X509_get_subject_name(Checked())));
}

QxMubStr::String_t X509Certificate::GetIssuerCN() const {
  return QxMubStr::String_t(Ossl::CommonName(X509_get_issuer_name(Checked())));
}

bool X509Certificate::Verify(const Key& issuerKey) const {
  X509* cert = Checked();
  if (issuerKey.IsNull()) RaiseIllegalArgument(Msg::kNullKey);
  // X509_verify checks the signature alone, not names, dates or trust.
  int rc = X509_verify(cert, issuerKey.Native());
  if (rc != 1) Ossl::TakeErrors();
  return rc == 1;
}

Key X509Certificate::GetPublicKey() const {
  // X509_get_pubkey returns a new reference, which the Key then owns.
  EVP_PKEY* key = X509_get_pubkey(Checked());
  if (!key) Raise<CertificateException>(Msg::kCertificateKey, Ossl::TakeErrors());
  return Key(key, Key::Kind::Public);
}

void X509Certificate::GetEncoded(QxMubArray::CharArray_t& out) const {
  X509* cert = Checked();
  int size = i2d_X509(cert, nullptr);
  if (size <= 0) Raise<CertificateException>(Msg::kCertificateEncode, Ossl::TakeErrors());
  QxMubArray::CharArray_t bytes;
  bytes.Resize(static_cast<std::size_t>(size));
  // i2d_X509 advances the pointer it is given, so it gets a separate one. The caller's out is
  // replaced only after both passes agree on the size.
  unsigned char* cursor = bytes.Data();
  if (i2d_X509(cert, &cursor) != size)
    Raise<CertificateException>(Msg::kCertificateEncode, Ossl::TakeErrors());
  out = std::move(bytes);
}

std::string X509Certificate::ToPem() const {
  X509* cert = Checked();
  Ossl::BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
    Raise<CertificateException>(Msg::kCertificateEncode, Ossl::TakeErrors());
  char* data = nullptr;
  // data points into the BIO's own buffer, so the bytes are copied out before bio is freed.
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace QxSecCore
