#include <QxSecCore/SecCoreException.h>
#include <QxSecCore/X509Certificate.h>

#include <QxMub/IllegalArgumentError_t.h>

#include "TestPki.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using QxMubArray::CharArray_t;
using QxSecCore::X509Certificate;
using QxTest::TestPki;

class X509CertificateTest : public ::testing::TestWithParam<QxTest::KeyType> {
 protected:
  X509CertificateTest() : pki_(dir_.Path(), GetParam()) { pki_.MakeStandard(); }
  const X509Certificate& Cert(const char* cn) const { return pki_.Get(cn).certificate; }

  QxTest::TempDir dir_;
  TestPki pki_;
};

TEST_P(X509CertificateTest, DerRoundTripKeepsTheCertificate) {
  CharArray_t der;
  Cert(TestPki::kSigner).GetEncoded(der);
  ASSERT_FALSE(der.IsEmpty());
  X509Certificate copy(der);
  CharArray_t again;
  copy.GetEncoded(again);
  EXPECT_EQ(der, again);
  EXPECT_EQ(copy.GetSubjectCN(), QxMubStr::String_t(TestPki::kSigner));
  EXPECT_EQ(copy.GetIssuerCN(), QxMubStr::String_t(TestPki::kCa));
  EXPECT_EQ(X509Certificate::FromPem(copy.ToPem()).GetSubjectCN(), copy.GetSubjectCN());
}

TEST_P(X509CertificateTest, ValidityFollowsTheClock) {
  EXPECT_TRUE(Cert(TestPki::kSigner).CheckValidity());
  EXPECT_FALSE(Cert(TestPki::kExpired).CheckValidity());
  const X509Certificate& future = pki_.Issue("future01", TestPki::kCa, QxTest::kFuturePeriod).certificate;
  EXPECT_FALSE(future.CheckValidity());
  EXPECT_TRUE(future.CheckValidity(std::time(nullptr) + 36 * 3600));
  EXPECT_TRUE(Cert(TestPki::kExpired).CheckValidity(std::time(nullptr) - 36 * 3600));
}

TEST_P(X509CertificateTest, OnlyTheIssuersKeyVerifies) {
  const X509Certificate& signer = Cert(TestPki::kSigner);
  EXPECT_TRUE(signer.Verify(Cert(TestPki::kCa).GetPublicKey()));
  EXPECT_FALSE(signer.Verify(Cert(TestPki::kUntrustedCa).GetPublicKey()));
  EXPECT_FALSE(signer.Verify(signer.GetPublicKey()));
  EXPECT_TRUE(Cert(TestPki::kUntrusted).Verify(Cert(TestPki::kUntrustedCa).GetPublicKey()));
  EXPECT_THROW(signer.Verify(QxSecCore::Key()), QxMubMsg::IllegalArgumentError_t);
}

TEST_P(X509CertificateTest, PublicKeyHasTheCertificatesAlgorithm) {
  QxSecCore::Key key = Cert(TestPki::kSigner).GetPublicKey();
  EXPECT_EQ(key.GetKind(), QxSecCore::Key::Kind::Public);
  EXPECT_EQ(key.GetAlgorithm(), GetParam() == QxTest::KeyType::Rsa ? "RSA" : "EC");
}

INSTANTIATE_TEST_SUITE_P(KeyTypes, X509CertificateTest,
                         ::testing::Values(QxTest::KeyType::Rsa, QxTest::KeyType::Ec),
                         [](const auto& info) { return info.param == QxTest::KeyType::Rsa ? "Rsa" : "Ec"; });

TEST(X509CertificateBytesTest, WhatIsNoCertificateIsARuntimeError) {
  QxTest::TempDir dir;
  TestPki pki(dir.Path(), QxTest::KeyType::Ec);
  CharArray_t der;
  pki.MakeCa("ca").certificate.GetEncoded(der);

  CharArray_t trailing = der;
  trailing.Append(0);
  CharArray_t truncated(der.Data(), der.Size() - 1);
  const CharArray_t cases[] = {CharArray_t(), CharArray_t("garbage"), truncated, trailing,
                               CharArray_t(pki.Get("ca").certificate.ToPem())};
  for (const CharArray_t& bytes : cases) {
    EXPECT_THROW(X509Certificate{bytes}, QxSecCore::CertificateException) << bytes.Size();
  }
  try {
    X509Certificate{CharArray_t("garbage")};
    FAIL();
  } catch (const QxMubMsg::RuntimeException_t& e) {
    EXPECT_NE(dynamic_cast<const QxSecCore::SecCoreException*>(&e), nullptr);
  }
  EXPECT_THROW(X509Certificate::FromPem("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"),
               QxSecCore::CertificateException);
}

TEST(X509CertificateBytesTest, NullCertificateAnswersNothing) {
  X509Certificate null;
  EXPECT_TRUE(null.IsNull());
  CharArray_t out;
  EXPECT_THROW(null.CheckValidity(), QxSecCore::CertificateException);
  EXPECT_THROW(null.GetSubjectCN(), QxSecCore::CertificateException);
  EXPECT_THROW(null.GetEncoded(out), QxSecCore::CertificateException);
  EXPECT_THROW(null.GetPublicKey(), QxSecCore::CertificateException);
}

}  // namespace
