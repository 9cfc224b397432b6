// Putting a changed policy header in place of an installed header file.

#include <QxConf/ConfException.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyWriter.h>

#include <QxMub/FileInputStream_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>

#include "ExpectMessage.h"
#include "InstalledPolicies.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

namespace fs = std::filesystem;
using QxConf::DirectoryImpl;
using QxConf::PolicyHeaderImpl;
using QxConf::PolicyWriter;
using QxMubIo::File_t;
using QxMubStr::String_t;

// Refuses every rename, so that a move has to copy and its last step fails.
class RefusingRenamer : public DirectoryImpl::Renamer_i {
public:
    // SetRenamer hands back the renamer it replaces. It is kept here and put back by the
    // destructor, so the old one returns even if an exception or a failed assertion leaves the
    // scope.
    RefusingRenamer() : m_previous(DirectoryImpl::SetRenamer(this)) {}
    ~RefusingRenamer() override { DirectoryImpl::SetRenamer(m_previous); }
    bool Rename(const File_t&, const File_t&) override { return false; }

private:
    // Not owned, only remembered for restoring.
    DirectoryImpl::Renamer_i* m_previous;
};

// True only if the file exists and neither owner, group nor others may write: 0444 passes, 0644
// does not because 0644 & 0222 is 0200. A failed stat gives false, so a missing file never counts
// as read-only.
bool ReadOnly(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

class PolicyWriterTest : public ::testing::Test {
protected:
    // Rewrites the source document with the header's values.
    void Write(const fs::path& source, PolicyHeaderImpl& header, const std::string& oldId) {
        // Declared before the writer that reads from it, so the stream is destroyed after the
        // writer.
        QxMubIo::FileInputStream_t in(source.string());
        PolicyWriter writer(DirectoryImpl::CreateWritableTempFile(), InstalledPolicies::F(source), in,
                            DirectoryImpl::GetPolicyDirectory(), &header);
        // An empty id means that no policy with another id is being replaced. Otherwise the header
        // installed under the old id has to go once the new one is in place.
        writer.Write(String_t(oldId));
    }

    QxMubRef::RefPtr_t<PolicyHeaderImpl> Read(const fs::path& file) {
        return PolicyHeaderImpl::Read(InstalledPolicies::F(file));
    }

    // Where the writer is expected to install a header. Type and id are used as given, so callers
    // pass them in lower case, as the installed names are.
    fs::path HeaderFile(const std::string& type, const std::string& id) const {
        return installed.PolicyDir() / type / (id + "_header.xml");
    }

    bool TempDirectoryEmpty() const {
        const fs::path temp = installed.Root() / "tmp" / "conf_tmp";
        // A temporary directory that was never created counts as empty too.
        return !fs::exists(temp) || fs::is_empty(temp);
    }

    InstalledPolicies installed;
};

TEST_F(PolicyWriterTest, HeaderChangeRewritesTheInstalledFileInPlace) {
    const fs::path file = installed.Install({"p1", "Disk", "logfile", "enabled", "admin", {}, {}, "kept note"});
    auto header = Read(file);
    // These two changes exist only in memory; the file gets them through Write, which takes the
    // installed file itself as its source document.
    header->SetDisabled();
    header->SetCategory("db");
    Write(file, *header, "");
    auto written = Read(file);
    EXPECT_TRUE(written->IsDisabled());
    ASSERT_EQ(written->GetCategoryCount(), 1);
    EXPECT_EQ(written->GetCategory(0), String_t("db"));
    // The test never sets the notes, so they show that the parts it did not change survive the
    // rewrite.
    EXPECT_NE(InstalledPolicies::Slurp(file).find("<notes>kept note</notes>"), std::string::npos);
    // The file that took the place of the old one has to end up read-only as well.
    EXPECT_TRUE(ReadOnly(file));
    EXPECT_TRUE(TempDirectoryEmpty());
}

TEST_F(PolicyWriterTest, OwnIdAsOldIdEndsTheSame) {
    const fs::path file = installed.Install({"p1", "Disk", "logfile"});
    auto header = Read(file);
    header->SetOwner("ops");
    // "P1" is the policy's own id in another case. If it were taken for a different, replaced
    // policy, the header just written would be deleted, and the Read below would fail.
    Write(file, *header, "P1");
    EXPECT_EQ(Read(file)->GetOwner(), String_t("ops"));
}

TEST_F(PolicyWriterTest, AMissingTypeDirectoryIsCreated) {
    // Id and type are given partly in upper case to show, further down, that directory and file
    // name come out in lower case: newtype and new1_header.xml.
    const fs::path incoming = InstalledPolicies::Put(installed.Root() / "incoming" / "NEW1_header.xml",
                                                     HeaderDoc{"NEW1", "Disk", "NewType"}.Text());
    // Checked first, as otherwise the test would prove nothing about creating the directory.
    ASSERT_FALSE(fs::exists(installed.PolicyDir() / "newtype"));
    auto header = Read(incoming);
    Write(incoming, *header, "");
    const fs::path installedFile = HeaderFile("newtype", "new1");
    ASSERT_TRUE(fs::exists(installedFile));
    EXPECT_EQ(Read(installedFile)->GetContainerId(), String_t("new1"));
    EXPECT_TRUE(ReadOnly(installedFile));
    // The source lies outside the policy directory and is used up by a successful write.
    EXPECT_FALSE(fs::exists(incoming));
}

TEST_F(PolicyWriterTest, UpperCaseOldIdFindsTheLowerCaseFile) {
    const fs::path old = installed.Install({"old1", "Disk", "logfile"});
    // The name of the incoming file plays no part in the result: x_header.xml is installed as
    // new1_header.xml, after the id in the header.
    const fs::path incoming = InstalledPolicies::Put(installed.Root() / "incoming" / "x_header.xml",
                                                     HeaderDoc{"new1", "Disk", "logfile"}.Text());
    auto header = Read(incoming);
    Write(incoming, *header, "OLD1");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(HeaderFile("logfile", "new1")));
    EXPECT_FALSE(fs::exists(incoming));
}

TEST_F(PolicyWriterTest, AFailedMoveLeavesTheInstalledHeaderInPlace) {
    const fs::path file = installed.Install({"p1", "Disk", "logfile"});
    const std::string before = InstalledPolicies::Slurp(file);
    auto header = Read(file);
    header->SetDisabled();
    {
        // Lives only in this block, so the normal renamer is back before the file is compared.
        RefusingRenamer refuse;
        ExpectThrowsNumber<QxMubIo::IOException_t>([&] { Write(file, *header, "p1"); }, 10);
    }
    EXPECT_EQ(InstalledPolicies::Slurp(file), before);
}

TEST_F(PolicyWriterTest, AFailedMoveLeavesTheReplacedPolicyToo) {
    const fs::path old = installed.Install({"old1", "Disk", "logfile"});
    const fs::path incoming = InstalledPolicies::Put(installed.Root() / "incoming" / "x_header.xml",
                                                     HeaderDoc{"new1", "Disk", "logfile"}.Text());
    auto header = Read(incoming);
    RefusingRenamer refuse;
    ExpectThrowsNumber<QxMubIo::IOException_t>([&] { Write(incoming, *header, "old1"); }, 10);
    // Shows the order of the steps: the old policy and the source may be removed only after the
    // new header has reached its place. Were they removed earlier, a failed move would leave no
    // header at all.
    EXPECT_TRUE(fs::exists(old));
    EXPECT_TRUE(fs::exists(incoming));
    EXPECT_FALSE(fs::exists(HeaderFile("logfile", "new1")));
}

TEST_F(PolicyWriterTest, ASourceThatFailsTheChecksChangesNothing) {
    const fs::path file = installed.Install({"p1", "Disk", "logfile"});
    std::string text = InstalledPolicies::Slurp(file);
    // Cuts out the whole certificate line including its newline. If the line were not in the text,
    // erase would throw for the position npos, so the test cannot pass with an unchanged document.
    text.erase(text.find(" <certificate>"), std::string(" <certificate>Q0VSVA==</certificate>\n").size());
    const fs::path source = InstalledPolicies::Put(installed.Root() / "incoming" / "p1_header.xml", text);
    const std::string before = InstalledPolicies::Slurp(file);
    // Read from the intact installed file, not from the damaged one, so that only the source
    // document can be the reason for the refusal.
    auto header = Read(file);
    auto e = CatchAs<QxConf::PolicyHeaderException>([&] { Write(source, *header, "p1"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 83u);
    EXPECT_EQ(InstalledPolicies::Slurp(file), before);
    // A refused source is kept, unlike one that was installed.
    EXPECT_TRUE(fs::exists(source));
}

TEST_F(PolicyWriterTest, OneWritePerWriter) {
    const fs::path file = installed.Install({"p1", "Disk", "logfile"});
    auto header = Read(file);
    QxMubIo::FileInputStream_t in(file.string());
    // Built by hand because the Write helper makes a new writer on each call, and this test needs
    // two writes on the same one.
    PolicyWriter writer(DirectoryImpl::CreateWritableTempFile(), InstalledPolicies::F(file), in,
                        DirectoryImpl::GetPolicyDirectory(), header.Get());
    writer.Write(String_t(""));
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { writer.Write(String_t("")); }, 98);
    // The first write replaced this very file, so the refused second one must neither delete nor
    // damage it.
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(Read(file)->GetName(), String_t("Disk"));
}

TEST_F(PolicyWriterTest, ArgumentsAreChecked) {
    const fs::path file = installed.Install({"p1", "Disk", "logfile"});
    auto header = Read(file);
    QxMubIo::FileInputStream_t in(file.string());
    const File_t dir = DirectoryImpl::GetPolicyDirectory();
    const File_t temp = DirectoryImpl::CreateWritableTempFile();
    // The constructor alone has to throw; Write is never called in this test. The first three
    // calls each leave out one argument, and all of them give 96.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>(
        [&] { PolicyWriter(File_t(), InstalledPolicies::F(file), in, dir, header.Get()); }, 96);
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { PolicyWriter(temp, File_t(), in, dir, header.Get()); },
                                                         96);
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>(
        [&] { PolicyWriter(temp, InstalledPolicies::F(file), in, dir, nullptr); }, 96);
    // Nothing is null here, but the output file lies in a directory that does not exist, so
    // creating it fails, and that has its own number.
    ExpectThrowsNumber<QxMubIo::FileNotFoundException_t>(
        [&] {
            PolicyWriter(InstalledPolicies::F(installed.Root() / "no" / "dir" / "out"), InstalledPolicies::F(file), in,
                         dir, header.Get());
        },
        97);
}

TEST_F(PolicyWriterTest, NamesThatAreNotPlainNeverBecomePaths) {
    const fs::path file = installed.Install({"p1", "Disk", "logfile"});
    const std::string before = InstalledPolicies::Slurp(file);
    for (const char* type : {"../../escape", ".."}) {
        // Read anew for each name, so that the header differs from the installed one in its type
        // name alone.
        auto header = Read(file);
        header->SetTypeName(type);
        ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { Write(file, *header, ""); }, 0, type);
    }
    auto header = Read(file);
    // The id becomes part of the file name just as the type becomes a directory, so it is held to
    // the same rule. The type is the original one here, which leaves the id as the only cause.
    header->SetContainerId("../p1");
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { Write(file, *header, ""); }, 0);
    EXPECT_EQ(InstalledPolicies::Slurp(file), before);
    EXPECT_FALSE(fs::exists(installed.Root() / "escape"));
}

}  // namespace
