// A signature engine: SHA-256 with the key's own algorithm (RSA PKCS#1
// v1.5 or ECDSA). Init, then Update with the data in as many pieces as
// wanted, then Sign or Verify; after either the engine is ready for a new
// signature with the same key. One engine serves one thread at a time.
#pragma once

#include "QxSecCore/Key.h"

#include <QxMub/CharArray_t.h>

#include <cstddef>
#include <memory>

namespace QxSecCore {

class Signature {
 public:
  enum Algorithm {
    SHA256_WITH_KEY_ALGORITHM = 0,  // what policies are signed with
  };

  // An Algorithm value the library does not know raises IllegalArgumentError_t.
  explicit Signature(Algorithm algorithm = SHA256_WITH_KEY_ALGORITHM);
  ~Signature();
  Signature(const Signature&) = delete;
  Signature& operator=(const Signature&) = delete;

  // InvalidKeyException for a null key, a key without its private half, or
  // a key type that cannot sign with SHA-256.
  void InitSign(const Key& privateKey);
  // InvalidKeyException for a null key or an unusable key type.
  void InitVerify(const Key& publicKey);

  // SignatureException when the engine is not initialised.
  void Update(const QxMubArray::CharArray_t& bytes);
  // count bytes from offset; IllegalArgumentError_t when they lie outside bytes.
  void Update(const QxMubArray::CharArray_t& bytes, int offset, int count);
  void Update(const void* data, std::size_t size);

  // Replaces out by the raw signature (DER for ECDSA) and answers its size.
  // SignatureException when not initialised for signing or signing fails.
  int Sign(QxMubArray::CharArray_t& out);

  // True when signature matches the data passed since init; a signature of
  // the wrong size or form answers false. SignatureException when not
  // initialised for verification.
  bool Verify(const QxMubArray::CharArray_t& signature);

 private:
  enum class Mode { None, Sign, Verify };
  void Init(const Key& key, Mode mode);
  void Restart();
  void Ready();

  struct Context;
  std::unique_ptr<Context> context_;
  Key key_;
  Mode mode_ = Mode::None;
  bool stale_ = false;  // a signature was made or checked since the digest started
};

}  // namespace QxSecCore
