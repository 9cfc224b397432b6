#include <QxSecCore/SecCoreException.h>
#include <QxSecCore/Signature.h>

#include <QxMub/IllegalArgumentError_t.h>

#include "TestPki.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <string>

namespace {

using QxMubArray::CharArray_t;
using QxSecCore::Key;
using QxSecCore::Signature;
using QxTest::KeyType;

CharArray_t Bytes(std::size_t size) {
  CharArray_t bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.Append(static_cast<std::uint8_t>(i * 31 + 7));
  return bytes;
}

CharArray_t SignInPieces(const Key& key, const CharArray_t& data, std::size_t piece) {
  Signature engine;
  engine.InitSign(key);
  for (std::size_t at = 0; at < data.Size(); at += piece) {
    std::size_t count = std::min(piece, data.Size() - at);
    engine.Update(data, static_cast<int>(at), static_cast<int>(count));
  }
  CharArray_t signature;
  int size = engine.Sign(signature);
  EXPECT_EQ(static_cast<std::size_t>(size), signature.Size());
  return signature;
}

bool VerifyWhole(const Key& key, const CharArray_t& data, const CharArray_t& signature) {
  Signature engine(Signature::SHA256_WITH_KEY_ALGORITHM);
  engine.InitVerify(key);
  engine.Update(data);
  return engine.Verify(signature);
}

class SignatureTest : public ::testing::TestWithParam<KeyType> {
 protected:
  SignatureTest() : pki_(dir_.Path(), GetParam()) {
    pki_.MakeCa(QxTest::TestPki::kCa);
    pki_.Issue(QxTest::TestPki::kSigner, QxTest::TestPki::kCa);
  }
  const Key& PrivateKey() const { return pki_.Get(QxTest::TestPki::kSigner).privateKey; }
  Key PublicKey() const { return pki_.Get(QxTest::TestPki::kSigner).certificate.GetPublicKey(); }
  Key OtherPublicKey() const { return pki_.Get(QxTest::TestPki::kCa).certificate.GetPublicKey(); }

  QxTest::TempDir dir_;
  QxTest::TestPki pki_;
};

TEST_P(SignatureTest, PiecesSignWhatTheWholeVerifies) {
  const CharArray_t data = Bytes(20000);
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{8192}, data.Size()}) {
    SCOPED_TRACE(piece);
    CharArray_t signature = SignInPieces(PrivateKey(), data, piece);
    EXPECT_TRUE(VerifyWhole(PublicKey(), data, signature));
  }
}

TEST_P(SignatureTest, EmptyDataSignsAndVerifies) {
  CharArray_t signature = SignInPieces(PrivateKey(), CharArray_t(), 8192);
  EXPECT_FALSE(signature.IsEmpty());
  EXPECT_TRUE(VerifyWhole(PublicKey(), CharArray_t(), signature));
  EXPECT_FALSE(VerifyWhole(PublicKey(), Bytes(1), signature));
}

TEST_P(SignatureTest, AnyChangeFailsVerification) {
  const CharArray_t data = Bytes(4096);
  const CharArray_t signature = SignInPieces(PrivateKey(), data, 1000);

  CharArray_t changedData = data;
  changedData[2048] ^= 0x01;
  EXPECT_FALSE(VerifyWhole(PublicKey(), changedData, signature));

  CharArray_t changedSignature = signature;
  changedSignature[changedSignature.Size() / 2] ^= 0x01;
  EXPECT_FALSE(VerifyWhole(PublicKey(), data, changedSignature));

  CharArray_t truncated(signature.Data(), signature.Size() - 1);
  EXPECT_FALSE(VerifyWhole(PublicKey(), data, truncated));
  EXPECT_FALSE(VerifyWhole(PublicKey(), data, CharArray_t()));
  EXPECT_FALSE(VerifyWhole(PublicKey(), data, CharArray_t("not a signature at all")));

  EXPECT_FALSE(VerifyWhole(OtherPublicKey(), data, signature));
}

TEST_P(SignatureTest, EngineStartsAfreshAfterSignAndVerify) {
  Signature signer;
  signer.InitSign(PrivateKey());
  signer.Update(CharArray_t("first"));
  CharArray_t first;
  signer.Sign(first);
  signer.Update(CharArray_t("second"));
  CharArray_t second;
  signer.Sign(second);

  Signature verifier;
  verifier.InitVerify(PublicKey());
  verifier.Update(CharArray_t("first"));
  EXPECT_TRUE(verifier.Verify(first));
  verifier.Update(CharArray_t("second"));
  EXPECT_TRUE(verifier.Verify(second));
}

TEST_P(SignatureTest, PrivateKeyVerifiesItsOwnSignature) {
  const CharArray_t data = Bytes(100);
  EXPECT_TRUE(VerifyWhole(PrivateKey(), data, SignInPieces(PrivateKey(), data, 100)));
}

INSTANTIATE_TEST_SUITE_P(KeyTypes, SignatureTest, ::testing::Values(KeyType::Rsa, KeyType::Ec),
                         [](const auto& info) { return info.param == KeyType::Rsa ? "Rsa" : "Ec"; });

TEST(SignatureMisuseTest, UnusableKeysAreInvalidKeys) {
  QxTest::TempDir dir;
  QxTest::TestPki pki(dir.Path(), KeyType::Ec);
  const Key publicOnly = pki.MakeCa("ca").certificate.GetPublicKey();
  Key ed25519(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), Key::Kind::Private);
  ASSERT_FALSE(ed25519.IsNull());

  Signature engine;
  EXPECT_THROW(engine.InitSign(Key()), QxSecCore::InvalidKeyException);
  EXPECT_THROW(engine.InitVerify(Key()), QxSecCore::InvalidKeyException);
  EXPECT_THROW(engine.InitSign(publicOnly), QxSecCore::InvalidKeyException);
  EXPECT_THROW(engine.InitSign(ed25519), QxSecCore::InvalidKeyException);
  EXPECT_THROW(engine.InitVerify(ed25519), QxSecCore::InvalidKeyException);
  // A failed init leaves the engine unusable rather than on the old key.
  EXPECT_THROW(engine.Update(CharArray_t("x")), QxSecCore::SignatureException);
}

TEST(SignatureMisuseTest, OutOfOrderCallsAreSignatureErrors) {
  QxTest::TempDir dir;
  QxTest::TestPki pki(dir.Path(), KeyType::Ec);
  const QxTest::TestIdentity& ca = pki.MakeCa("ca");
  CharArray_t out;

  Signature fresh;
  EXPECT_THROW(fresh.Update(CharArray_t("x")), QxSecCore::SignatureException);
  EXPECT_THROW(fresh.Sign(out), QxSecCore::SignatureException);
  EXPECT_THROW(fresh.Verify(out), QxSecCore::SignatureException);

  Signature verifier;
  verifier.InitVerify(ca.certificate.GetPublicKey());
  EXPECT_THROW(verifier.Sign(out), QxSecCore::SignatureException);

  Signature signer;
  signer.InitSign(ca.privateKey);
  EXPECT_THROW(signer.Verify(out), QxSecCore::SignatureException);
}

TEST(SignatureMisuseTest, BadArgumentsAreLogicErrors) {
  EXPECT_THROW(Signature(static_cast<Signature::Algorithm>(1)), QxMubMsg::IllegalArgumentError_t);

  QxTest::TempDir dir;
  QxTest::TestPki pki(dir.Path(), KeyType::Ec);
  Signature signer;
  signer.InitSign(pki.MakeCa("ca").privateKey);
  const CharArray_t data = Bytes(10);
  struct Range { int offset, count; } bad[] = {{-1, 1}, {0, -1}, {11, 0}, {5, 6}, {0, 11}};
  for (Range range : bad) {
    EXPECT_THROW(signer.Update(data, range.offset, range.count), QxMubMsg::IllegalArgumentError_t)
        << range.offset << "," << range.count;
  }
  EXPECT_NO_THROW(signer.Update(data, 10, 0));
}

}  // namespace
