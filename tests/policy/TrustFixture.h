#pragma once
// A node for the trust tests: its own data root with the standard test PKI
// in the key store, an authorization file that lets signer01, expired01 and
// untrusted01 sign (norights01 holds nothing), and helpers that sign bytes
// and lay out installed policies.

#include <QxConf/Authorization.h>
#include <QxConf/PolicyHeader.h>
#include <QxConf/PolicyHeaderImpl.h>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestPki.h"

#include <QxMub/Base64OutputStream_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxSecCore/Signature.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

class TrustFixture : public ::testing::Test {
protected:
    TrustFixture() {
        m_pki.MakeStandard();
        WriteText(m_root / "conf" / "authorization.ini",
                  "[conf]\nsigner01 = sign\nexpired01 = sign\nuntrusted01 = sign\n");
        m_auth = std::make_unique<QxConf::Authorization>(m_root / "conf" / "authorization.ini");
        m_previous = QxConf::Authorization::SetReplacement(m_auth.get());
    }
    ~TrustFixture() override { QxConf::Authorization::SetReplacement(m_previous); }

    static void WriteText(const std::filesystem::path& file, const std::string& text) { TestFiles::Put(file, text); }
    static std::string ReadText(const std::filesystem::path& file) { return TestFiles::Slurp(file); }

    static QxMubArray::CharArray_t Base64(const QxMubArray::CharArray_t& bytes) {
        QxMubIo::CharArrayOutputStream_t text;
        QxMubIo::Base64OutputStream_t encoder(text);
        encoder.Write(bytes);
        encoder.Close();
        return text.ToCharArray();
    }
    // The Base64 signature of data with the identity's key, as a header holds it.
    QxMubArray::CharArray_t SignatureText(const std::string& cn, const std::string& data) const {
        QxSecCore::Signature engine;
        engine.InitSign(m_pki.Get(cn).privateKey);
        engine.Update(data.data(), data.size());
        QxMubArray::CharArray_t signature;
        engine.Sign(signature);
        return Base64(signature);
    }
    static QxMubArray::CharArray_t CertificateText(const QxSecCore::X509Certificate& certificate) {
        QxMubArray::CharArray_t der;
        certificate.GetEncoded(der);
        return Base64(der);
    }
    QxMubArray::CharArray_t CertificateText(const std::string& cn) const {
        return CertificateText(m_pki.Get(cn).certificate);
    }

    std::filesystem::path PolicyDirectory() const { return m_root / "datafiles" / "policies"; }

    QxTest::TempDir m_root{"qxtrust"};
    QxTest::ScopedEnv m_env{"QX_DATA_DIR", m_root.Path().string()};
    QxTest::TestPki m_pki{m_root.Path()};
    std::unique_ptr<QxConf::Authorization> m_auth;
    QxConf::Authorization* m_previous = nullptr;
};
