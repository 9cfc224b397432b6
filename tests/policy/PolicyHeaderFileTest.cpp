// Reading and writing policy header files, and how the failures of a file
// parse reach the caller.

#include <QxConf/ConfException.h>
#include <QxConf/PolicyHeader.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyXmlHandler.h>
#include <QxConf/PolicyXmlParser.h>

#include <QxMub/FileChanges.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/File_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>

#include "ExpectMessage.h"
#include "PolicyXmlTestSupport.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using QxConf::PolicyHeader;
using QxConf::PolicyHeaderException;
using QxMubIo::File_t;
using QxMubStr::String_t;

using TestFiles::Put;
using TestFiles::Slurp;

// GoogleTest builds a new fixture object for each test, so every test works in a directory of its
// own and can choose file names freely.
class PolicyHeaderFile : public ::testing::Test {
protected:
    // Only builds the path and creates nothing, so the test decides whether the file exists. The
    // name may hold subdirectories, as missing/dir/y_header.xml does below.
    File_t FileIn(const std::string& name) const { return File_t(String_t((dir.Path() / name).string())); }
    QxTest::TempDir dir{"qxheaderfile"};
};

TEST_F(PolicyHeaderFile, WriteThenReadGivesTheHeader) {
    // The setters can be called on a const handle because they change the shared implementation
    // and not the handle itself.
    const PolicyHeader header;
    header.SetContainerId("ABC");
    header.SetName("n");
    header.SetDataFile("d.txt");
    header.SetCategory("c");
    const File_t file = FileIn("abc_header.xml");
    PolicyHeader::Write(file, header);

    const std::string text = Slurp(file.GetPath().Str());
    EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos) << text;
    // No signature or certificate was set, yet both elements must be written, as an open and close
    // pair with nothing between.
    EXPECT_NE(text.find("<signature></signature>"), std::string::npos) << text;
    EXPECT_NE(text.find("<certificate></certificate>"), std::string::npos) << text;

    PolicyHeader read = PolicyHeader::Read(file);
    // The returned handle must be the sole holder; a higher count would mean that something in the
    // reader still keeps a reference.
    EXPECT_EQ(read.GetImpl()->GetRefCount(), 1);
    // Set as ABC and read back as abc, because container ids are lower-cased.
    EXPECT_EQ(read.GetContainerId(), String_t("abc"));
    EXPECT_EQ(read.GetName(), String_t("n"));
    EXPECT_EQ(read.GetDataFile(0), String_t("d.txt"));
    EXPECT_EQ(read.GetCategory(0), String_t("c"));
}

TEST_F(PolicyHeaderFile, WriteRefusesNullAndExistingFiles) {
    const PolicyHeader header;
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { PolicyHeader::Write(File_t(), header); }, 53);

    const File_t existing = FileIn("x_header.xml");
    Put(existing.GetPath().Str(), "keep me");
    ExpectThrowsNumber<QxMubIo::IOException_t>([&] { PolicyHeader::Write(existing, header); }, 54);
    // The refusal has to come before the file is opened for writing, or the old content would
    // already be gone.
    EXPECT_EQ(Slurp(existing.GetPath().Str()), "keep me");

    // A link is never followed, not even one that points nowhere yet.
    const std::filesystem::path target = dir.Path() / "elsewhere";
    const File_t link = FileIn("l_header.xml");
    // The target does not exist, so a check that follows links would report a free path and the
    // open would then create the target.
    std::filesystem::create_symlink(target, link.GetPath().Str());
    ExpectThrowsNumber<QxMubIo::IOException_t>([&] { PolicyHeader::Write(link, header); }, 54);
    EXPECT_FALSE(std::filesystem::exists(target));

    // Nor is a file truncated that appears between the check and the open.
    struct Racer : QxMubIo::FileChangeHook_i {
        // Called from inside Write; at the open step it puts a file at the very path that is about
        // to be opened.
        void BeforeChange(const char* what, const String_t& path) override {
            if (std::string(what) == "open") Put(path.Str(), "came first");
        }
    } racer;
    const File_t raced = FileIn("r_header.xml");
    // The hook is global and racer is a local object, so the hook must be cleared before the test
    // ends. EXPECT_THROW does not leave the function when it fails, so the reset below is still
    // reached.
    QxMubIo::SetFileChangeHook(&racer);
    EXPECT_THROW(PolicyHeader::Write(raced, header), QxMubIo::IOException_t);
    QxMubIo::SetFileChangeHook(nullptr);
    EXPECT_EQ(Slurp(raced.GetPath().Str()), "came first");

    // Only the parent directory is missing. The message must name the file and the directory as
    // two separate arguments.
    const File_t nowhere = FileIn("missing/dir/y_header.xml");
    auto e = CatchAs<QxMubIo::FileNotFoundException_t>([&] { PolicyHeader::Write(nowhere, header); });
    ASSERT_TRUE(e);
    const auto& message = e->GetMessageList()[0];
    EXPECT_EQ(message.GetNumber(), 55u);
    ASSERT_EQ(message.GetArgs().size(), 2u);
    EXPECT_EQ(message.GetArgs()[0], String_t("y_header.xml"));
    EXPECT_EQ(message.GetArgs()[1], String_t((dir.Path() / "missing/dir").string()));
    EXPECT_TRUE(message.HasDetails());
}

TEST_F(PolicyHeaderFile, HeaderThatCannotBeWrittenLeavesNoFile) {
    // A control character cannot be carried by XML: the writer refuses it
    // half-way through the document.
    const PolicyHeader header;
    header.SetDescription(String_t("bad \x01 text"));
    const File_t file = FileIn("bad_header.xml");
    EXPECT_THROW(PolicyHeader::Write(file, header), QxMubIo::IOException_t);
    // Because the failure comes after output has begun, Write has to remove what it created before
    // the exception reaches the caller.
    EXPECT_FALSE(file.Exists());
}

TEST_F(PolicyHeaderFile, ReadFailuresBecomeCatalogErrorsWithDetails) {
    PolicyXmlTest::DocParts noOwner;
    noOwner.owner.clear();
    Put(FileIn("noowner_header.xml").GetPath().Str(), noOwner.Text());
    Put(FileIn("broken_header.xml").GetPath().Str(),
        "<header xmlns=\"" + PolicyXmlTest::Ns() + "\">\n  <policy>\n</header>");

    // A check of the handler: 90 with the check as detail; with the mask the
    // same file reads.
    auto checkFailure = CatchAs<PolicyHeaderException>([&] { PolicyHeader::Read(FileIn("noowner_header.xml")); });
    ASSERT_TRUE(checkFailure);
    EXPECT_EQ(FirstNumber(*checkFailure), 90u);
    ASSERT_EQ(checkFailure->GetMessageList()[0].GetDetails().Size(), 1u);
    EXPECT_EQ(checkFailure->GetMessageList()[0].GetDetails()[0].GetNumber(), 77u);
    // The second argument is the mask. The file is the one that has just failed, so only the mask
    // can make the difference.
    EXPECT_EQ(PolicyHeader::Read(FileIn("noowner_header.xml"), 8).GetName(), String_t("Policy One"));

    // Not well-formed: 88 with the file, line and column.
    auto parseFailure = CatchAs<PolicyHeaderException>([&] { PolicyHeader::Read(FileIn("broken_header.xml")); });
    ASSERT_TRUE(parseFailure);
    const auto& message = parseFailure->GetMessageList()[0];
    EXPECT_EQ(message.GetNumber(), 88u);
    EXPECT_EQ(message.GetArgs()[0], String_t((dir.Path() / "broken_header.xml").string()));
    EXPECT_EQ(message.GetArgs()[1], String_t("3"));
    EXPECT_TRUE(message.HasDetails());

    // Missing: 89.
    ExpectThrowsNumber<QxMubIo::FileNotFoundException_t>([&] { PolicyHeader::Read(FileIn("none_header.xml")); }, 89);
}

TEST_F(PolicyHeaderFile, DocumentTypeInAFileIsAParseError) {
    const std::string body = PolicyXmlTest::DocParts().Text();
    // The text before the header element is cut off, since an XML declaration may stand only at
    // the very start and the document type now takes that place.
    const std::string doc = "<!DOCTYPE header [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                            body.substr(body.find("<header"));
    Put(FileIn("dtd_header.xml").GetPath().Str(), doc);
    ExpectThrowsNumber<PolicyHeaderException>([&] { PolicyHeader::Read(FileIn("dtd_header.xml")); }, 88);
}

TEST_F(PolicyHeaderFile, LogicErrorsOfAFileParsePassUnchanged) {
    Put(FileIn("ok_header.xml").GetPath().Str(), PolicyXmlTest::DocParts().Text());
    // InitRead is deliberately not called. The file itself is good, so the handler's state is the
    // only thing that can fail, and it must not be wrapped in a PolicyHeaderException.
    QxConf::PolicyXmlHandler uninitialised;
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>(
        [&] { QxConf::PolicyXmlParser::Parse(FileIn("ok_header.xml"), uninitialised); }, 72);
}

}  // namespace
