// The security library's exceptions. Each carries only its message; all
// are runtime exceptions of the platform, so a caller that catches the
// runtime family catches them too.
//
//   SecCoreException            any failure of the security library
//     KeyStoreException         the key store or an entry's file cannot be read
//       EntryNotFoundException  the key store holds no such entry
//     CertificateException      bytes that are no certificate; a null certificate
//     InvalidKeyException       a key that cannot serve the signature engine
//     SignatureException        the signature engine is not ready or failed
#pragma once

#include <QxMub/Export.h>
#include <QxMub/Message_t.h>
#include <QxMub/RuntimeException_t.h>

namespace QxSecCore {

class QX_EXPORT SecCoreException : public QxMubMsg::RuntimeException_t {
 public:
  explicit SecCoreException(const QxMubMsg::Message_t& message) : RuntimeException_t(message) {}
  SecCoreException(const SecCoreException&) = default;
  ~SecCoreException() override;
};

class QX_EXPORT KeyStoreException : public SecCoreException {
 public:
  explicit KeyStoreException(const QxMubMsg::Message_t& message) : SecCoreException(message) {}
  KeyStoreException(const KeyStoreException&) = default;
  ~KeyStoreException() override;
};

class QX_EXPORT EntryNotFoundException : public KeyStoreException {
 public:
  explicit EntryNotFoundException(const QxMubMsg::Message_t& message) : KeyStoreException(message) {}
  EntryNotFoundException(const EntryNotFoundException&) = default;
  ~EntryNotFoundException() override;
};

class QX_EXPORT CertificateException : public SecCoreException {
 public:
  explicit CertificateException(const QxMubMsg::Message_t& message) : SecCoreException(message) {}
  CertificateException(const CertificateException&) = default;
  ~CertificateException() override;
};

class QX_EXPORT InvalidKeyException : public SecCoreException {
 public:
  explicit InvalidKeyException(const QxMubMsg::Message_t& message) : SecCoreException(message) {}
  InvalidKeyException(const InvalidKeyException&) = default;
  ~InvalidKeyException() override;
};

class QX_EXPORT SignatureException : public SecCoreException {
 public:
  explicit SignatureException(const QxMubMsg::Message_t& message) : SecCoreException(message) {}
  SignatureException(const SignatureException&) = default;
  ~SignatureException() override;
};

}  // namespace QxSecCore
