// An X.509 certificate. Copies share the one OpenSSL object, which is never
// changed after construction.
#pragma once

#include "QxSecCore/Key.h"

#include <QxMub/CharArray_t.h>
#include <QxMub/String_t.h>

#include <openssl/types.h>

#include <ctime>
#include <memory>
#include <string>

namespace QxSecCore {

class X509Certificate {
 public:
  // The null certificate: its queries raise CertificateException.
  X509Certificate() = default;

  // From the DER bytes of exactly one certificate (what GetEncoded gives);
  // anything else raises CertificateException.
  explicit X509Certificate(const QxMubArray::CharArray_t& der);

  // Takes ownership of cert (which may be null).
  static X509Certificate Adopt(X509* cert);
  // The first certificate of PEM text; CertificateException when none.
  static X509Certificate FromPem(const std::string& pem);

  bool IsNull() const { return !cert_; }

  // True when now lies within the certificate's validity period.
  bool CheckValidity() const;
  // The same for a given moment (seconds since the epoch).
  bool CheckValidity(std::time_t at) const;

  // UTF-8 text of the common name; empty when the name has none.
  QxMubStr::String_t GetSubjectCN() const;
  QxMubStr::String_t GetIssuerCN() const;

  // True when issuerKey verifies this certificate's signature. A null key
  // raises IllegalArgumentError_t.
  bool Verify(const Key& issuerKey) const;

  Key GetPublicKey() const;

  // The DER form, the bytes the certificate travels as (Base64 encoded).
  void GetEncoded(QxMubArray::CharArray_t& out) const;
  std::string ToPem() const;

  // The OpenSSL certificate, still owned by this object.
  X509* Native() const { return cert_.get(); }

 private:
  explicit X509Certificate(X509* adopted);
  X509* Checked() const;

  std::shared_ptr<X509> cert_;
};

}  // namespace QxSecCore
