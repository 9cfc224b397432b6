#include "QxSecCore/Signature.h"

#include "OpenSsl.h"
#include "SecMessages.h"
#include "QxSecCore/SecCoreException.h"

#include <openssl/evp.h>

#include <string>

namespace QxSecCore {

struct Signature::Context {
  Ossl::MdCtxPtr md;
};

Signature::Signature(Algorithm algorithm) : context_(std::make_unique<Context>()) {
  if (algorithm != SHA256_WITH_KEY_ALGORITHM)
    RaiseIllegalArgument(Msg::kUnknownAlgorithm, std::to_string(static_cast<int>(algorithm)));
}

Signature::~Signature() = default;

namespace {
// SHA-256 is defined for RSA (PKCS#1 v1.5, OpenSSL's default padding) and
// ECDSA; keys like Ed25519 bring their own digest and are refused.
bool SignsWithSha256(const Key& key) {
  int type = EVP_PKEY_get_base_id(key.Native());
  return type == EVP_PKEY_RSA || type == EVP_PKEY_EC;
}
}  // namespace

void Signature::InitSign(const Key& privateKey) {
  if (!privateKey.IsNull() && !privateKey.IsPrivate())
    Raise<InvalidKeyException>(Msg::kNotPrivateKey);
  Init(privateKey, Mode::Sign);
}

void Signature::InitVerify(const Key& publicKey) { Init(publicKey, Mode::Verify); }

void Signature::Init(const Key& key, Mode mode) {
  mode_ = Mode::None;
  if (key.IsNull()) Raise<InvalidKeyException>(Msg::kNullKey);
  if (!SignsWithSha256(key)) Raise<InvalidKeyException>(Msg::kKeyAlgorithm, key.GetAlgorithm());
  key_ = key;
  mode_ = mode;
  Restart();
}

void Signature::Restart() {
  stale_ = false;
  Ossl::MdCtxPtr md(EVP_MD_CTX_new());
  int rc = 0;
  if (md) {
    rc = mode_ == Mode::Sign
             ? EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key_.Native())
             : EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key_.Native());
  }
  if (rc != 1) {
    mode_ = Mode::None;
    context_->md.reset();
    Raise<InvalidKeyException>(Msg::kKeyInit, Ossl::TakeErrors());
  }
  context_->md = std::move(md);
}

void Signature::Update(const QxMubArray::CharArray_t& bytes) { Update(bytes.Data(), bytes.Size()); }

void Signature::Update(const QxMubArray::CharArray_t& bytes, int offset, int count) {
  if (offset < 0 || count < 0 || static_cast<std::size_t>(offset) > bytes.Size() ||
      static_cast<std::size_t>(count) > bytes.Size() - static_cast<std::size_t>(offset))
    RaiseIllegalArgument(Msg::kUpdateRange, std::to_string(offset), std::to_string(count),
                         std::to_string(bytes.Size()));
  Update(bytes.Data() + offset, static_cast<std::size_t>(count));
}

// After Sign or Verify the digest is started again only when it is used:
// an engine that is dropped after its one signature (the common case)
// never pays for a second key set-up.
void Signature::Ready() {
  if (stale_) Restart();
}

void Signature::Update(const void* data, std::size_t size) {
  if (mode_ == Mode::None) Raise<SignatureException>(Msg::kNotInitialized);
  if (size == 0) return;
  Ready();
  int rc = mode_ == Mode::Sign ? EVP_DigestSignUpdate(context_->md.get(), data, size)
                               : EVP_DigestVerifyUpdate(context_->md.get(), data, size);
  if (rc != 1) Raise<SignatureException>(Msg::kEngineFailed, Ossl::TakeErrors());
}

int Signature::Sign(QxMubArray::CharArray_t& out) {
  if (mode_ != Mode::Sign) Raise<SignatureException>(Msg::kNotInitializedSign);
  Ready();
  std::size_t size = 0;
  if (EVP_DigestSignFinal(context_->md.get(), nullptr, &size) != 1)
    Raise<SignatureException>(Msg::kEngineFailed, Ossl::TakeErrors());
  QxMubArray::CharArray_t bytes;
  bytes.Resize(size);
  if (EVP_DigestSignFinal(context_->md.get(), bytes.Data(), &size) != 1)
    Raise<SignatureException>(Msg::kEngineFailed, Ossl::TakeErrors());
  bytes.Resize(size);  // an ECDSA signature is often shorter than its bound
  stale_ = true;
  out = std::move(bytes);
  return static_cast<int>(size);
}

bool Signature::Verify(const QxMubArray::CharArray_t& signature) {
  if (mode_ != Mode::Verify) Raise<SignatureException>(Msg::kNotInitializedVerify);
  Ready();
  // 1 is a match; 0 a mismatch, and a malformed signature gives a negative
  // answer: both mean the signature does not belong to this data.
  int rc = EVP_DigestVerifyFinal(context_->md.get(), signature.Data(), signature.Size());
  if (rc != 1) Ossl::TakeErrors();
  stale_ = true;
  return rc == 1;
}

}  // namespace QxSecCore
