// A public or private key. Copies share the one OpenSSL key object, which
// is never changed after construction, so a Key may be used from several
// threads at once.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

namespace QxSecCore {

class Key {
 public:
  enum class Kind { Null, Public, Private };

  // The null key: every operation that needs a key refuses it.
  Key() = default;

  // Takes ownership of key (which may be null). A private key also holds
  // its public half, so it can verify as well as sign.
  Key(EVP_PKEY* key, Kind kind);

  bool IsNull() const { return !key_; }
  Kind GetKind() const { return key_ ? kind_ : Kind::Null; }
  bool IsPrivate() const { return GetKind() == Kind::Private; }

  // "RSA", "EC", or the OpenSSL name of another key type; "" for the null key.
  std::string GetAlgorithm() const;

  // The OpenSSL key, still owned by this object (for TLS set-up).
  EVP_PKEY* Native() const { return key_.get(); }

 private:
  std::shared_ptr<EVP_PKEY> key_;
  Kind kind_ = Kind::Null;
};

}  // namespace QxSecCore
