/*
 * Signs the data files of a policy header with SignData and checks what the header holds
 * afterwards. A test lets Unsigned lay down a header and its data files in a work directory, signs
 * that header by its path, and then judges the result from disk, not from an object kept in
 * memory. After a successful signing, ExpectVerifies copies the data files to the policy directory
 * and reads them back through a freshly parsed header. After a refused one, the tests compare
 * exception type and message number, and check that the header text is the same as before.
 */
#include "ExpectMessage.h"
#include "TraceCapture.h"
#include "TrustFixture.h"

#include <QxConf/ConfException.h>

#include <QxMub/ConfigBase_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/TraceObj_t.h>
#include <QxSecCore/SecCoreException.h>

#include <sys/stat.h>

#include <set>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QxConf::PolicyHeader;
using QxMubArray::CharArray_t;
using QxMubIo::File_t;
using QxMubStr::String_t;

class PolicySignTest : public TrustFixture {
protected:
    // A header file and its data files in a directory of their own (not the
    // policy directory): what a host signs before it ships a policy.
    File_t Unsigned(const std::vector<std::pair<std::string, std::string>>& files) {
        PolicyHeader header;
        header.SetContainerId("sign-1");
        header.SetVersionId("v1");
        header.SetName("Signed Policy");
        header.SetVersion("1.0");
        header.SetDescription("for signing");
        header.SetOwner("owner");
        header.SetTypeId("type-id");
        header.SetTypeName("signtype");
        header.SetCategory("cat");
        header.SetAttribute("a", "b");
        // A name with a slash is only listed in the header and gets no file here, which lets a
        // test list "../x" or "sub/x" without this helper writing outside the work directory.
        for (const auto& [name, content] : files) {
            header.SetDataFile(name);
            if (name.find('/') == std::string::npos) WriteText(m_work / name, content);
        }
        // The path is the same on each call, so a second call in one test writes to the same
        // header file again.
        File_t file(String_t((m_work / "sign-1_header.xml").string()));
        PolicyHeader::Write(file, header);
        return file;
    }

    static CharArray_t Alias(const char* alias) { return CharArray_t(alias); }

    // Bare names of the direct entries, directories included. A set makes the comparison
    // independent of the order in which the directory is listed.
    std::set<std::string> WorkFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_work)) names.insert(entry.path().filename().string());
        return names;
    }

    // The signed policy installed as the cache would hold it, each data
    // file read back through the checks.
    void ExpectVerifies(const File_t& headerFile, const std::vector<std::pair<std::string, std::string>>& files) {
        PolicyHeader header = PolicyHeader::Read(headerFile);
        // Both counts are asserted, not just expected, because the loop below uses the header's
        // index on `files` and would run past its end if the header listed more.
        ASSERT_EQ(header.GetDataFileCount(), static_cast<int>(files.size()));
        ASSERT_EQ(header.GetImpl()->GetSignatureCount(), static_cast<int>(files.size()));
        // "signtype" is the type name Unsigned gives the header; the copies must go under that
        // directory, not stay in m_work.
        for (const auto& [name, content] : files) WriteText(PolicyDirectory() / "signtype" / name, content);
        header.GetImpl()->SetDataReadAllowed(true);
        for (int i = 0; i < header.GetDataFileCount(); ++i) {
            CharArray_t out;
            EXPECT_NO_THROW(header.GetData(i, out)) << files[static_cast<std::size_t>(i)].first;
            EXPECT_EQ(out.ToStdString(), files[static_cast<std::size_t>(i)].second);
        }
    }

    // Built from m_root of the base class, which is complete before this member is initialised.
    // Tests put unrelated files directly in m_root, so WorkFiles does not see them.
    fs::path m_work = m_root / "work";
};

TEST_F(PolicySignTest, SignedDataVerifiesAfterInstall) {
    // The order matters: ExpectVerifies pairs data file i of the header with entry i here. The
    // three sizes are 4, 0 and 20000 bytes.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"first.txt", "one\n"}, {"empty.txt", ""}, {"third.cfg", std::string(20000, 'x')}};
    File_t file = Unsigned(files);
    PolicyHeader::SignData(file, Alias(QxTest::TestPki::kSigner));

    PolicyHeader signedHeader = PolicyHeader::Read(file);
    EXPECT_EQ(signedHeader.GetImpl()->GetCertificateText(), CertificateText(QxTest::TestPki::kSigner));
    // Everything else the header said is still there.
    EXPECT_EQ(signedHeader.GetName(), String_t("Signed Policy"));
    EXPECT_EQ(signedHeader.GetCategory(0), String_t("cat"));
    EXPECT_EQ(signedHeader.GetAttribute(0).GetValue(), String_t("b"));
    ExpectVerifies(file, files);
    // Replaced, not written in place: nothing is left beside the header.
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"sign-1_header.xml", "first.txt", "empty.txt", "third.cfg"}));
}

TEST_F(PolicySignTest, SigningAgainReplacesSignaturesAndCertificate) {
    const std::vector<std::pair<std::string, std::string>> files = {{"a.txt", "A"}, {"b.txt", "B"}};
    File_t file = Unsigned(files);
    // The first round uses another alias than the second. With the same one, the certificate check
    // below could not tell a replaced certificate from one left in place.
    PolicyHeader::SignData(file, Alias(QxTest::TestPki::kNoRight));

    TraceCapture capture;
    // Capture and trace level are set up after the first signing and before the second, so the two
    // messages can only come from the second.
    QxMubTrc::TraceObj_t::Configure("conf.policy=2");
    PolicyHeader::SignData(file, Alias(QxTest::TestPki::kSigner));
    EXPECT_TRUE(capture.Contains("Sign operation will overwrite the certificate."));
    // The '2' is the number of signatures left by the first round, one each for a.txt and b.txt.
    EXPECT_TRUE(capture.Contains("Signature operation will delete all '2' currently defined signatures."));

    EXPECT_EQ(PolicyHeader::Read(file).GetImpl()->GetCertificateText(), CertificateText(QxTest::TestPki::kSigner));
    // Also proves that the old signatures are gone: the count must be 2 again, where appending
    // would give 4.
    ExpectVerifies(file, files);
}

TEST_F(PolicySignTest, TheNodeAliasComesFromCoreId) {
    const std::vector<std::pair<std::string, std::string>> files = {{"a.txt", "A"}};
    File_t file = Unsigned(files);
    std::string before = ReadText(file.GetPath().Str());
    // This overload takes no alias. With no CORE_ID configured it has to fail with 37 before it
    // changes the header.
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { PolicyHeader::SignData(file); }, 37, "no CORE_ID");
    EXPECT_EQ(ReadText(file.GetPath().Str()), before);

    // Written after the failed call and in the same process, so the second call must look the
    // setting up again and not remember that it was absent.
    WriteText(fs::path(QxMubConfig::ConfigBase_t::GetConfigDirectory().Str()) / "default_settings.ini",
              "[sec.core]\nCORE_ID = signer01\n");
    PolicyHeader::SignData(file);
    ExpectVerifies(file, files);
}

TEST_F(PolicySignTest, FailuresLeaveTheHeaderAsItWas) {
    File_t good = Unsigned({{"a.txt", "A"}, {"b.txt", "B"}});
    const std::string before = ReadText(good.GetPath().Str());
    const CharArray_t signer = Alias(QxTest::TestPki::kSigner);

    // The bad headers lie outside m_work, which keeps the final WorkFiles comparison about the
    // good header alone. The directory carries a proper header name, so its kind is what gets it
    // refused.
    WriteText(m_root / "notxml_header.xml", "this is not a policy header");
    fs::create_directories(m_root / "dir_header.xml");
    File_t emptyHeader(String_t((m_root / "nofiles" / "none_header.xml").string()));
    {
        fs::create_directories(m_root / "nofiles");
        PolicyHeader header;
        header.SetContainerId("none");
        header.SetName("n");
        header.SetTypeName("t");
        PolicyHeader::Write(emptyHeader, header);
    }

    // The numbers differ for each cause, 36 and 38 even for the same null file, so a check that
    // fires too early or in the wrong overload shows up here.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { PolicyHeader::SignData(File_t()); }, 36, "null");
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { PolicyHeader::SignData(File_t(), signer); }, 38,
                                                         "null with alias");
    ExpectThrowsNumber<QxMubIo::IOException_t>(
        [&] { PolicyHeader::SignData(File_t(String_t((m_root / "missing_header.xml").string())), signer); }, 39,
        "missing");
    ExpectThrowsNumber<QxMubIo::IOException_t>(
        [&] { PolicyHeader::SignData(File_t(String_t((m_root / "dir_header.xml").string())), signer); }, 40,
        "directory");
    ExpectThrowsNumber<QxConf::PolicyFileException>(
        [&] { PolicyHeader::SignData(File_t(String_t((m_root / "notxml_header.xml").string())), signer); }, 41,
        "not a header");
    ExpectThrowsNumber<QxConf::PolicyHeaderException>([&] { PolicyHeader::SignData(emptyHeader, signer); }, 43,
                                                      "no data files");
    // Has to run while both data files still exist; otherwise a missing file could be the reason
    // for the failure instead of the unknown alias.
    ExpectThrowsNumber<QxSecCore::KeyStoreException>([&] { PolicyHeader::SignData(good, Alias("nobody")); }, 45,
                                                     "no such key");

    // The second data file is missing: the first one was signed already.
    fs::remove(m_work / "b.txt");
    ExpectThrowsNumber<QxMubIo::IOException_t>([&] { PolicyHeader::SignData(good, signer); }, 46, "missing data");
    // A directory where a data file should be cannot be opened.
    fs::create_directories(m_work / "b.txt");
    // The path exists this time, so the failure moves from 46 to 48 and has another exception
    // type.
    ExpectThrowsNumber<QxMubIo::FileNotFoundException_t>([&] { PolicyHeader::SignData(good, signer); }, 48,
                                                         "data file is a directory");

    // One comparison covers the failed calls on `good` above, including those that stopped after
    // a.txt had been handled.
    EXPECT_EQ(ReadText(good.GetPath().Str()), before);
    // b.txt is the directory made above. A temporary file left behind by a failed signing would
    // appear as an extra name.
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"sign-1_header.xml", "a.txt", "b.txt"}));
}

TEST_F(PolicySignTest, DataFileNamesAreRefusedBeforeAnyFileIsOpened) {
    // Where "../x" leads there is a file that could be signed.
    WriteText(m_root / "x", "outside");
    // The last name is a plain one without any path in it; it is refused although it stays in the
    // directory, as it has the ending of a header file.
    for (const char* name : {"../x", "sub/x", "..", "other_header.xml"}) {
        SCOPED_TRACE(name);
        // Starts each round from nothing, so that a file from the round before, such as
        // other_header.xml, cannot influence the next.
        fs::remove_all(m_work);
        File_t file = Unsigned({{"a.txt", "A"}, {name, ""}});
        std::string before = ReadText(file.GetPath().Str());
        EXPECT_THROW(PolicyHeader::SignData(file, Alias(QxTest::TestPki::kSigner)), QxConf::PolicyHeaderException);
        EXPECT_EQ(ReadText(file.GetPath().Str()), before);
    }
}

TEST_F(PolicySignTest, TheNewHeaderKeepsTheOldOnesPermissions) {
    File_t file = Unsigned({{"a.txt", "A"}});
    ::chmod(file.GetPath().c_str(), 0444);
    // The header is read-only at this point. Since signing puts a new file in its place, the mode
    // has to be carried over on purpose.
    PolicyHeader::SignData(file, Alias(QxTest::TestPki::kSigner));
    struct stat st {};
    ASSERT_EQ(::stat(file.GetPath().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the nine permission
    // bits.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(PolicySignTest, ALinkedHeaderStaysALink) {
    File_t target = Unsigned({{"a.txt", "A"}});
    fs::path link = m_work / "link_header.xml";
    fs::create_symlink(target.GetPath().Str(), link);
    PolicyHeader::SignData(File_t(String_t(link.string())), Alias(QxTest::TestPki::kSigner));
    // Renaming a new file onto the link's own path would turn the link into a regular file, so the
    // replacement has to happen at the path the link leads to.
    EXPECT_TRUE(fs::is_symlink(link));
    // Read through the target's path, not the link, to show that the signature reached the real
    // file.
    EXPECT_EQ(PolicyHeader::Read(target).GetImpl()->GetSignatureCount(), 1);
}

}  // namespace
