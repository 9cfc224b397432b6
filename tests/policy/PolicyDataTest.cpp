/*
 * Checks that a policy header hands out its data file only without complaint when certificate and
 * signature hold. The fixture writes a data file, builds a header with matching certificate and
 * signature texts, and each test then spoils one part before calling GetData. Two kinds of failure
 * are kept apart: those found before the verification leave the caller's buffer as it was, while a
 * failed verification fills the buffer and raises an exception whose first detail names the failed
 * check.
 */
#include "ExpectMessage.h"
#include "TrustFixture.h"

#include <QxConf/ConfException.h>

#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxSecCore/SecCoreException.h>

#include <optional>

namespace {

using QxConf::PolicyHeader;
using QxMubArray::CharArray_t;
using QxMubStr::String_t;

// The directory name in lower case. The header is given "TestType" and still has to find its file
// here.
const std::string kType = "testtype";
const std::string kContent = "key1=value1\nkey2=value2\n";

class PolicyDataTest : public TrustFixture {
protected:
    // An installed policy of one data file, signed by cn, as a cache holds it.
    PolicyHeader Installed(const std::string& cn, const std::string& file = "data.txt",
                           const std::string& content = kContent) {
        // The file is written here and not in Header, so a test can also build a header whose file
        // is missing or whose name is bad.
        WriteText(PolicyDirectory() / kType / file, content);
        return Header(file, CertificateText(cn), SignatureText(cn, content));
    }

    // Certificate and signature are taken as they are, with no check that they fit each other or
    // the file; the refusal tests rely on that.
    static PolicyHeader Header(const std::string& file, const CharArray_t& certificate, const CharArray_t& signature) {
        PolicyHeader header;
        header.SetContainerId("ID-1");
        header.SetName("Test Policy");
        header.SetTypeName("TestType");
        header.SetDataFile(file, "text/x-settings", "");
        header.GetImpl()->AddSignature(signature);
        header.GetImpl()->SetCertificate(certificate);
        // Stands in for loading from a cache; without it GetData stops with message 17 before
        // looking at anything else.
        header.GetImpl()->SetDataReadAllowed(true);
        return header;
    }

    // The number of the message a SecCoreException's 33 (or 32) carries as
    // its first detail; checks that the data reached the output.
    struct Refusal {
        // Both numbers stay 0 when nothing was caught, so a GetData that succeeds fails the
        // caller's comparison with 32 or 33.
        unsigned number = 0;
        unsigned detail = 0;
        String_t detailText;
    };
    static Refusal Refused(const PolicyHeader& header, const std::string& expectedContent = kContent) {
        CharArray_t out;
        Refusal refusal;
        auto e = CatchAs<QxSecCore::SecCoreException>([&] { header.GetData(0, out); });
        if (!e) return refusal;
        const QxMubMsg::Message_t& message = e->GetMessageList()[0];
        refusal.number = message.GetNumber();
        QxMubMsg::MessageList_t details = message.GetDetails();
        if (!details.IsEmpty()) {
            // Only the first detail is read, as it identifies the check that failed; without
            // details the number stays 0.
            refusal.detail = details[0].GetNumber();
            refusal.detailText = details[0].GetText();
        }
        EXPECT_EQ(out.ToStdString(), expectedContent) << "the unverified data is handed out with the refusal";
        return refusal;
    }
};

TEST_F(PolicyDataTest, ASignedPolicyHandsOutItsData) {
    PolicyHeader header = Installed(QxTest::TestPki::kSigner);
    // Starts with other text, so the comparison shows that the buffer is replaced and not appended
    // to.
    CharArray_t out("old");
    String_t encoding;
    header.GetData(0, out, encoding);
    EXPECT_EQ(out.ToStdString(), kContent);
    EXPECT_EQ(encoding, String_t("text/x-settings"));
}

TEST_F(PolicyDataTest, AnEmptyDataFileIsVerifiedOverZeroBytes) {
    PolicyHeader header = Installed(QxTest::TestPki::kSigner, "empty.txt", "");
    CharArray_t out("old");
    header.GetData(0, out);
    EXPECT_TRUE(out.IsEmpty());

    // Uses the empty file written above with a signature made over "x". An empty file must not
    // skip the verification, so this ends in detail 30.
    PolicyHeader wrong = Header("empty.txt", CertificateText(QxTest::TestPki::kSigner),
                                SignatureText(QxTest::TestPki::kSigner, "x"));
    wrong.GetImpl()->SetDataReadAllowed(true);
    Refusal refusal = Refused(wrong, "");
    EXPECT_EQ(refusal.number, 33u);
    EXPECT_EQ(refusal.detail, 30u);
}

TEST_F(PolicyDataTest, EachFailedCheckRaisesItsMessage) {
    using QxTest::TestPki;
    // The same issuer name as the trusted authority, another key.
    QxTest::TempDir rogueRoot{"qxrogue"};
    QxTest::TestPki rogue(rogueRoot.Path());
    // The second authority has to get another key than the trusted one of the same name, so the
    // first key is used up here. With equal keys the forged certificate would verify and the row
    // for 26 would prove nothing.
    rogue.MakeCa("spends the pool's first key");
    rogue.MakeCa(TestPki::kCa);
    const auto& forged = rogue.Issue(TestPki::kSigner, TestPki::kCa);

    // A valid signature for the rows that spoil only the certificate, so the signature is not what
    // they test.
    const CharArray_t good = SignatureText(TestPki::kSigner, kContent);
    struct Case {
        const char* what;
        CharArray_t certificate;
        CharArray_t signature;
        unsigned detail;
    } cases[] = {
        {"certificate not Base64", CharArray_t("!!not base64!!"), good, 20},
        {"empty certificate", CharArray_t(), good, 21},
        {"certificate not DER", Base64(CharArray_t("no certificate")), good, 21},
        {"expired certificate", CertificateText(TestPki::kExpired), SignatureText(TestPki::kExpired, kContent), 22},
        {"subject without the signing right", CertificateText(TestPki::kNoRight),
         SignatureText(TestPki::kNoRight, kContent), 23},
        {"issuer not trusted", CertificateText(TestPki::kUntrusted), SignatureText(TestPki::kUntrusted, kContent), 24},
        {"issuer's key does not verify it", CertificateText(forged.certificate), good, 26},
        {"signature not Base64", CertificateText(TestPki::kSigner), CharArray_t("@@@"), 29},
        {"signature of another key", CertificateText(TestPki::kSigner), SignatureText(TestPki::kNoRight, kContent),
         30},
        {"signature of other data", CertificateText(TestPki::kSigner), SignatureText(TestPki::kSigner, "other"), 30},
    };
    // The same intact file serves every row; only certificate and signature vary.
    WriteText(PolicyDirectory() / kType / "data.txt", kContent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Refusal refusal = Refused(Header("data.txt", c.certificate, c.signature));
        // The outer number is the same for each failed check, so the detail alone tells them
        // apart.
        EXPECT_EQ(refusal.number, 33u);
        EXPECT_EQ(refusal.detail, c.detail);
    }
}

TEST_F(PolicyDataTest, TheRefusalNamesTheSubjectThatMayNotSign) {
    Refusal refusal = Refused(Installed(QxTest::TestPki::kNoRight));
    EXPECT_EQ(refusal.detail, 23u);
    // The header holds no such alias, so the text shows that it is read from the certificate.
    EXPECT_EQ(refusal.detailText,
              String_t("The alias 'norights01' from the certificate is not allowed to sign policies for the node."));
}

TEST_F(PolicyDataTest, DataChangedAfterSigningIsRefused) {
    PolicyHeader header = Installed(QxTest::TestPki::kSigner);
    // Overwrites the file after the header was built. GetData reads it at the time of the call, so
    // the old signature no longer fits.
    WriteText(PolicyDirectory() / kType / "data.txt", "key1=evil\n");
    Refusal refusal = Refused(header, "key1=evil\n");
    EXPECT_EQ(refusal.number, 33u);
    EXPECT_EQ(refusal.detail, 30u);
}

TEST_F(PolicyDataTest, AKeyStoreThatCannotBeReadIsReportedAsSuch) {
    PolicyHeader header = Installed(QxTest::TestPki::kSigner);
    // Removed only after the header is complete, so the missing key store affects the verification
    // and not the setup.
    std::filesystem::remove_all(m_root / "ks");
    Refusal refusal = Refused(header);
    // A check that could not be made gives 32, unlike 33 for one that was made and failed.
    EXPECT_EQ(refusal.number, 32u);
}

TEST_F(PolicyDataTest, FailuresBeforeTheChecksLeaveTheOutputAlone) {
    PolicyHeader installed = Installed(QxTest::TestPki::kSigner);
    // One buffer is shared by all four calls and compared once at the end, so a write by any of
    // them would show.
    CharArray_t out("untouched");

    PolicyHeader notCached = Installed(QxTest::TestPki::kSigner);
    notCached.GetImpl()->SetDataReadAllowed(false);
    // Index 99 is out of range too, yet 17 is expected: the cache check comes before the index
    // check.
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { notCached.GetData(99, out); }, 17, "not from a cache");

    // With one data file only index 0 is valid, so 1 is the first index past the end.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { installed.GetData(1, out); }, 16, "index = count");

    PolicyHeader missing = Header("missing.txt", CertificateText(QxTest::TestPki::kSigner), CharArray_t("AAAA"));
    ExpectThrowsNumber<QxMubIo::FileNotFoundException_t>([&] { missing.GetData(0, out); }, 18, "no data file");

    PolicyHeader unsigned_ = Installed(QxTest::TestPki::kSigner);
    unsigned_.GetImpl()->ClearSignatures();
    // The data file exists here, so the untouched buffer shows that a missing signature is noticed
    // before any data is handed out.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { unsigned_.GetData(0, out); }, 34, "no signature");

    EXPECT_EQ(out.ToStdString(), "untouched");
}

TEST_F(PolicyDataTest, NamesFromTheHeaderNeverLeaveThePolicyDirectory) {
    // A signed file where "../x" would lead: refusing it must not depend on
    // the file being missing.
    WriteText(PolicyDirectory() / "x", kContent);
    const CharArray_t certificate = CertificateText(QxTest::TestPki::kSigner);
    const CharArray_t signature = SignatureText(QxTest::TestPki::kSigner, kContent);
    // Covers parent and current directory, an empty name, both kinds of separator, a line break,
    // and header file names in either case.
    for (const char* name : {"../x", "..", ".", "", "a/b", "a\\b", "a\nb", "other_header.xml", "X_HEADER.XML"}) {
        SCOPED_TRACE(name);
        CharArray_t out("untouched");
        // Building the header accepts the bad name and stands outside the expectation; the refusal
        // has to come from GetData.
        PolicyHeader header = Header(name, certificate, signature);
        EXPECT_THROW(header.GetData(0, out), QxConf::PolicyHeaderException);
        EXPECT_EQ(out.ToStdString(), "untouched");
    }
    // Now the file name is harmless and the type name, which forms the directory part of the path,
    // is the one that would lead outside.
    PolicyHeader badType = Header("x", certificate, signature);
    badType.SetTypeName("..");
    CharArray_t out;
    EXPECT_THROW(badType.GetData(0, out), QxConf::PolicyHeaderException);
}

}  // namespace
