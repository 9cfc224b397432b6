// The policy array as the client builds it from a header file, the checks
// of the header file, and the checked reader of arrays and packages.

#include <QxConf/ConfException.h>
#include <QxConf/PolicyArrayReader.h>
#include <QxConf/PolicyUtil.h>
#include <QxConf/PolicyXmlHandler.h>

#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/ConfigUpdate_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/SAXParseException_t.h>

#include "ExpectMessage.h"
#include "PolicyFixture.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using OpsTest::RawArray;
using OpsTest::TestPolicy;
using QxConf::PolicyArrayReader;
using QxConf::PolicyUtil;
using QxMubArray::CharArray_t;
using QxMubIo::File_t;
using QxMubStr::String_t;

// One file taken out of an array. The content is a string used as a byte buffer and may hold NUL
// bytes.
struct Entry {
    std::string name;
    std::string content;
};

// Reads a whole array back through the checked reader.
std::vector<Entry> Entries(const CharArray_t& array) {
    PolicyArrayReader reader(array);
    std::vector<Entry> entries;
    const int count = reader.ReadFileCount();
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.name = reader.ReadFileName().Str();
        // ReadLength runs first, as the argument of ReadContent, which matches the layout: name,
        // length, content. Swapping or splitting these reads would put the reader out of step with
        // the bytes.
        e.content = reader.ReadContent(reader.ReadLength()).ToStdString();
        entries.push_back(e);
    }
    // Bytes left over after the last announced file count as an error of the array.
    EXPECT_TRUE(reader.AtEnd());
    return entries;
}

class PolicyUtilTest : public ::testing::Test {
protected:
    // Must stay the first member: m_env and m_dir use its path when they are initialised. Members
    // are destroyed in reverse order, so the environment variable is restored before the directory
    // object goes.
    QxTest::TempDir m_root{"qxutil"};
    QxTest::ScopedEnv m_env{"QX_DATA_DIR", m_root.Path().string()};
    // Only a path; nothing here creates the directory, so tests that write files by hand call
    // create_directories first.
    std::filesystem::path m_dir = m_root / "src";
};

TEST_F(PolicyUtilTest, ArrayHoldsTheHeaderXmlThenTheDataFilesInListOrder) {
    // The explicit length 3 is needed because a string made from the bare literal would end at its
    // leading NUL and be empty.
    const File_t header =
        OpsTest::WritePolicy(m_dir, TestPolicy().Id("a").File("d1", "first data").File("d2", std::string("\0\1\2", 3)));
    const auto entries = Entries(OpsTest::ArrayOf(header));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a_header.xml");
    // Compared with the bytes on disk: the XML is packed as it stands in the file, not written out
    // anew from the parsed header.
    EXPECT_EQ(entries[0].content, OpsTest::Slurp(m_dir / "a_header.xml"));
    EXPECT_EQ(entries[1].name, "d1");
    EXPECT_EQ(entries[1].content, "first data");
    EXPECT_EQ(entries[2].name, "d2");
    EXPECT_EQ(entries[2].content, std::string("\0\1\2", 3));
}

TEST_F(PolicyUtilTest, HeaderWithoutDataFilesAndEmptyDataFile) {
    const auto alone = Entries(OpsTest::ArrayOf(m_dir, TestPolicy().Id("alone")));
    // The header itself counts as a file, so a policy without data files has a file count of 1,
    // not 0.
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].name, "alone_header.xml");

    const auto empty = Entries(OpsTest::ArrayOf(m_dir, TestPolicy().Id("empty").File("nothing", "")));
    ASSERT_EQ(empty.size(), 2u);
    // An empty data file still gets its entry, with its name and a length of 0.
    EXPECT_EQ(empty[1].name, "nothing");
    EXPECT_EQ(empty[1].content, "");
}

TEST_F(PolicyUtilTest, ArrayIsTheLayoutByteForByte) {
    const File_t header = OpsTest::WritePolicy(m_dir, TestPolicy().Id("b").File("x", "XY"));
    const std::string xml = OpsTest::Slurp(m_dir / "b_header.xml");
    RawArray expected;
    // The file count comes first, then each file as name, length and content. A name is a 4-byte
    // count followed by two bytes for each character, so the entry for "x" takes 4 + 2 + 4 + 2 =
    // 12 bytes.
    expected.Int(2).Entry("b_header.xml", xml).Entry("x", "XY");
    EXPECT_EQ(OpsTest::ArrayOf(header), expected.Get());
}

// The package appends each array where it stays: what was there before is
// kept, a file larger than one read arrives whole, and a policy that fails
// after some of its files were written takes all of them back.
TEST_F(PolicyUtilTest, AppendingKeepsWhatWasThereAndAFailureLeavesNothing) {
    const std::string big(20000, 'b');
    const File_t good = OpsTest::WritePolicy(m_dir / "g", TestPolicy().Id("g").File("big", big));
    const File_t broken = OpsTest::WritePolicy(m_dir / "x", TestPolicy().Id("x").File("d1", "one").File("d2", "two"));
    // Removed only after the header listing it was written. The XML and d1 can then still be
    // packed, and the failure comes when part of the policy is already in the array.
    std::filesystem::remove(m_dir / "x" / "d2");

    QxMubArray::CharArray_t out("prefix");
    QxMubIo::FileInputStream_t goodIn(good);
    QxConf::PolicyUtil::ReadPolicyInMemory(goodIn, good, out);
    RawArray expected;
    // The count 2 stands directly behind the six bytes of "prefix": the policy is appended with
    // its own file count and the earlier bytes are not touched.
    expected.Bytes("prefix").Int(2).Entry("g_header.xml", OpsTest::Slurp(m_dir / "g" / "g_header.xml")).Entry("big", big);
    EXPECT_EQ(out, expected.Get());

    QxMubIo::FileInputStream_t brokenIn(broken);
    ExpectThrowsNumber<QxConf::ConfException>(
        [&] { QxConf::PolicyUtil::ReadPolicyInMemory(brokenIn, broken, out); }, 610);
    // The same expected value as before the failed call. The array goes back to its former length;
    // it is neither emptied nor left with the XML and d1 of the broken policy.
    EXPECT_EQ(out, expected.Get());
}

TEST_F(PolicyUtilTest, UnreadableDataFileIsError610WithTheCauseAsDetails) {
    const File_t header = OpsTest::WritePolicy(m_dir, TestPolicy().Id("c").File("gone", "x"));
    std::filesystem::remove(m_dir / "gone");
    // The exception itself is needed here, as the path in its text and the details of its first
    // message are checked besides the number.
    auto e = CatchAs<QxConf::ConfException>([&] { OpsTest::ArrayOf(header); });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 610u);
    // The message names the header file of the policy, by absolute path; the reason why the data
    // file could not be read goes into the details.
    EXPECT_NE(std::string(e->what()).find(header.GetAbsolutePath().Str()), std::string::npos) << e->what();
    EXPECT_FALSE(e->GetMessageList()[0].GetDetails().IsEmpty());
}

TEST_F(PolicyUtilTest, DataFileNamesThatLeaveTheDirectoryAreNotPacked) {
    // A header may list any text as a data file; the client must not pick up
    // files from elsewhere and send them to a node.
    std::filesystem::create_directories(m_root / "secret");
    // This file really exists: from m_dir, which is "src" below the root, "../secret/key" leads to
    // it. Without it the same error 610 could simply mean that there was nothing to read.
    OpsTest::Put(m_root / "secret" / "key", "do not send");
    for (const std::string name : {"../secret/key", "..", "other_header.xml"}) {
        SCOPED_TRACE(name);
        TestPolicy p = TestPolicy().Id("evil").File("ok", "fine");
        // Added to the list alone, after which the header is written by hand. Only "ok" is put on
        // disk below, so no file is created under the refused name.
        p.files.emplace_back(name, "");
        const File_t header((m_dir / p.HeaderName()).string());
        std::filesystem::create_directories(m_dir);
        // The three rounds share one header name, because the id stays "evil", so the header of
        // the previous round is removed before the next is written.
        std::filesystem::remove(m_dir / p.HeaderName());
        QxConf::PolicyHeaderImpl::Write(header, *OpsTest::MakeHeader(p));
        OpsTest::Put(m_dir / "ok", "fine");
        // Ends with the same number as a data file that cannot be read, so the caller sees one
        // kind of failure for both.
        ExpectThrowsNumber<QxConf::ConfException>([&] { OpsTest::ArrayOf(header); }, 610);
    }
}

TEST_F(PolicyUtilTest, ParseFailuresOfTheXmlPassUnchanged) {
    std::filesystem::create_directories(m_dir);
    // Root element and namespace are the expected ones; the text just breaks off inside an open
    // element, so that not being well-formed is what stops the parser.
    OpsTest::Put(m_dir / "bad_header.xml",
                 "<header xmlns=\"" + QxConf::PolicyXmlHandler::NamespaceUri().Str() + "\"><policy>not closed");
    const File_t header((m_dir / "bad_header.xml").string());
    // The parser's own exception has to arrive, not a ConfException with 610 around it as for data
    // files.
    EXPECT_THROW(OpsTest::ArrayOf(header), QxMubXml::SAX::SAXParseException_t);
}

// A header read before is packed from what its bytes say now: a header
// rewritten in place with other data files packs those, one that no longer
// parses fails (and fails again), and the first bytes back pack as at first.
TEST_F(PolicyUtilTest, AHeaderReadAgainIsPackedFromItsBytesOfNow) {
    const File_t header = OpsTest::WritePolicy(m_dir / "v1", TestPolicy().Id("r").File("d1", "one"));
    const std::filesystem::path path = header.GetAbsolutePath().Str();
    const std::string first = OpsTest::Slurp(path);
    // Kept for the last comparison, when the original bytes are back in the file.
    const CharArray_t firstArray = OpsTest::ArrayOf(header);

    const File_t other = OpsTest::WritePolicy(m_dir / "v2", TestPolicy().Id("r").File("d2", "two"));
    // Same path and same policy id, but other content, so anything remembered under the path or
    // the id alone would give the old list with d1.
    OpsTest::Put(path, OpsTest::Slurp(other.GetAbsolutePath().Str()));
    // Data files are looked up beside the header being packed, so d2 has to exist in v1 as well;
    // the copy in v2 does not help.
    OpsTest::Put(path.parent_path() / "d2", "two");
    QxMubArray::CharArray_t packed;
    PolicyUtil::ReadPolicyInMemory(header, packed);
    const auto entries = Entries(packed);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "d2");
    EXPECT_EQ(entries[1].content, "two");

    // Half of the document leaves elements open, so it cannot parse.
    OpsTest::Put(path, first.substr(0, first.size() / 2));
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(OpsTest::ArrayOf(header), QxMubXml::SAX::SAXParseException_t) << attempt;

    OpsTest::Put(path, first);
    // Nothing removed d1 from v1 in the meantime, so the restored header must give exactly the
    // first array, whatever was packed or failed in between.
    EXPECT_EQ(OpsTest::ArrayOf(header), firstArray);
}

TEST_F(PolicyUtilTest, CheckHeaderFile) {
    std::filesystem::create_directories(m_dir / "x_header.xml");
    // Both files are empty on purpose: the check looks at the name and the kind of file, and does
    // not parse the content.
    OpsTest::Put(m_dir / "a_Header.xml", "");
    OpsTest::Put(m_dir / "a_header.xml", "");
    const auto path = [&](const char* name) { return File_t((m_dir / name).string()); };

    ExpectThrowsNumber<QxConf::PolicyFileException>([&] { PolicyUtil::CheckHeaderFile(File_t()); }, 148, "null");
    ExpectThrowsNumber<QxConf::PolicyFileException>([&] { PolicyUtil::CheckHeaderFile(path("x_header.xml")); }, 150,
                                                    "directory");
    ExpectThrowsNumber<QxConf::PolicyFileException>([&] { PolicyUtil::CheckHeaderFile(path("a_Header.xml")); }, 149,
                                                    "suffix compared exactly");
    // "header.xml" has 10 characters, one fewer than the suffix "_header.xml", so comparing the
    // end of the name must not start before its beginning. The file does not exist either, yet the
    // answer is 149: the name is checked before the file is looked for.
    ExpectThrowsNumber<QxConf::PolicyFileException>([&] { PolicyUtil::CheckHeaderFile(path("header.xml")); }, 149,
                                                    "shorter than the suffix");
    // The name passes the suffix check here, so the absence of the file is what gets reported,
    // with another exception type and number.
    ExpectThrowsNumber<QxMubIo::FileNotFoundException_t>(
        [&] { PolicyUtil::CheckHeaderFile(path("missing_header.xml")); }, 611, "missing");
    EXPECT_NO_THROW(PolicyUtil::CheckHeaderFile(path("a_header.xml")));
}

// --- The checked reader ---------------------------------------------------------

TEST(PolicyArrayReaderTest, MalformedArraysAreRefusedBeforeAnythingIsRead) {
    const std::string xml = "<header/>";
    RawArray good;
    good.Int(2).Entry("p_header.xml", xml).Entry("d", "data");
    // The offsets follow the layout: 4 bytes of file count, then for "p_header.xml" a 4-byte count
    // and 12 characters of two bytes each. That puts the length at 4 + 4 + 24 = 32 and the content
    // at 36, and the second file starts at 36 + 9 = 45.
    const std::size_t nameOffset = 4;
    const std::size_t lengthOffset = nameOffset + 4 + 2 * std::string("p_header.xml").size();
    const std::size_t contentOffset = lengthOffset + 4;

    struct Case {
        const char* what;
        CharArray_t bytes;
    };
    // The first group cuts a valid array at or inside its various fields, using the offsets above.
    // The second sets one wrong value at a time in an otherwise plausible array. The name count
    // 0x7fffffff matters because doubling it for two-byte characters no longer fits into 32 signed
    // bits, so a bounds check done in that width would go wrong. A name of 256 characters is
    // already too long.
    const std::vector<Case> cases = {
        {"empty", CharArray_t()},
        {"cut in the file count", good.Prefix(2)},
        {"cut where the name is due", good.Prefix(nameOffset)},
        {"cut inside the name count", good.Prefix(nameOffset + 2)},
        {"cut inside the name", good.Prefix(nameOffset + 4 + 3)},
        {"cut where the length is due", good.Prefix(lengthOffset)},
        {"cut inside the content", good.Prefix(contentOffset + 3)},
        {"cut before the second file", good.Prefix(contentOffset + xml.size())},
        {"cut inside the last content", good.Prefix(good.Size() - 1)},
        {"file count 0", RawArray().Int(0).Get()},
        {"negative file count", RawArray().Int(-1).Entry("p_header.xml", xml).Get()},
        {"file count larger than the content", RawArray().Int(1000).Entry("p_header.xml", xml).Get()},
        {"negative length", RawArray().Int(1).Name("p_header.xml").Int(-5).Bytes(xml).Get()},
        {"length beyond the end", RawArray().Int(1).Name("p_header.xml").Int(1 << 30).Bytes(xml).Get()},
        {"negative name count", RawArray().Int(1).Int(-2).Int(0).Get()},
        {"huge name count", RawArray().Int(1).Int(0x7fffffff).Int(0).Get()},
        {"empty name", RawArray().Int(1).Name("").Int(0).Get()},
        {"name ../x", RawArray().Int(1).Entry("../x", xml).Get()},
        {"name with a separator", RawArray().Int(1).Entry("a/b_header.xml", xml).Get()},
        {"name with a backslash", RawArray().Int(1).Entry("a\\b", xml).Get()},
        {"name ..", RawArray().Int(1).Entry("..", xml).Get()},
        {"name with a control character", RawArray().Int(1).Entry("a\nb", xml).Get()},
        {"name too long", RawArray().Int(1).Entry(std::string(256, 'n'), xml).Get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Whichever read notices the damage, the exception type is the same, so a caller needs to
        // handle only one.
        EXPECT_THROW(Entries(c.bytes), QxMubIo::IOException_t);
    }
    // The uncut array goes through, which shows that the prefixes above fail because of the cuts
    // and not because of the base array.
    EXPECT_EQ(Entries(good.Get()).size(), 2u);
}

TEST(PolicyArrayReaderTest, PolicyCountIsCheckedAgainstWhatIsLeft) {
    const CharArray_t array = RawArray().Int(1).Entry("p_header.xml", "<x/>").Get();
    RawArray two;
    // A package is a policy count followed by complete arrays, one behind the other without
    // separators.
    two.Int(2).Bytes(array.ToStdString()).Bytes(array.ToStdString());
    PolicyArrayReader fits(two.Get());
    EXPECT_EQ(fits.ReadPolicyCount(), 2);

    // One array of 40 bytes follows the count, so 1000 policies cannot possibly be there; the
    // count has to be refused before anything is sized or looped by it.
    for (const std::int32_t count : {-1, 1000, 0x7fffffff}) {
        SCOPED_TRACE(count);
        RawArray package;
        package.Int(count).Bytes(array.ToStdString());
        PolicyArrayReader reader(package.Get());
        EXPECT_THROW(reader.ReadPolicyCount(), QxMubIo::IOException_t);
    }
    // An empty package is valid, unlike a policy array, whose file count may not be 0.
    PolicyArrayReader none(RawArray().Int(0).Get());
    EXPECT_EQ(none.ReadPolicyCount(), 0);
}

// A package's arrays are passed over field by field and handed on as the
// bytes they are; a length past the end is refused there, as a read would.
TEST(PolicyArrayReaderTest, SkippedArraysAreCopiedAsTheyStand) {
    const CharArray_t first = RawArray().Int(2).Entry("p_header.xml", "<x/>").Entry("d.cfg", "data").Get();
    const CharArray_t second = RawArray().Int(1).Entry("q_header.xml", "<y/>").Get();
    const CharArray_t package =
        RawArray().Int(2).Bytes(first.ToStdString()).Bytes(second.ToStdString()).Get();
    PolicyArrayReader reader(package);
    ASSERT_EQ(reader.ReadPolicyCount(), 2);
    for (const CharArray_t* expected : {&first, &second}) {
        // Taken before the file count is read, since the count belongs to the array being copied.
        // The first array starts at offset 4 behind the policy count and is 62 bytes long, so the
        // second starts at 66.
        const std::size_t start = reader.Offset();
        const std::int32_t files = reader.ReadFileCount();
        for (std::int32_t i = 0; i < files; ++i) {
            // The name is not used, but it has to be read to move on to the length field.
            reader.ReadFileName();
            reader.SkipContent(reader.ReadLength());
        }
        EXPECT_EQ(reader.CopySince(start).ToStdString(), expected->ToStdString());
    }
    EXPECT_EQ(reader.Available(), 0u);

    RawArray cut;
    cut.Int(1).Name("p_header.xml").Int(2).Bytes("<x");
    PolicyArrayReader ending(cut.Get());
    ending.ReadFileCount();
    ending.ReadFileName();
    ASSERT_EQ(ending.ReadLength(), 2);
    // The skip is given 3 although only the 2 content bytes are left.
    EXPECT_THROW(ending.SkipContent(3), QxMubIo::IOException_t);
    // A refused skip leaves the position where it was, so both bytes are still available.
    EXPECT_EQ(ending.Available(), 2u);
}

TEST(PolicyArrayReaderTest, TotalSizeIsCappedBySetting) {
    QxTest::TempDir root("qxcap");
    // Points the data directory at a fresh one with no setting in it, so that the first part sees
    // the built-in default.
    QxTest::ScopedEnv env("QX_DATA_DIR", root.Path().string());
    EXPECT_EQ(PolicyArrayReader::GetMaxSize(), PolicyArrayReader::kDefaultMaxSize);
    EXPECT_NO_THROW(PolicyArrayReader::CheckSize(PolicyArrayReader::kDefaultMaxSize));
    // The limit itself is still allowed and one byte more is refused; the same boundary is checked
    // again below with 1000 and 1001.
    EXPECT_THROW(PolicyArrayReader::CheckSize(PolicyArrayReader::kDefaultMaxSize + 1), QxMubIo::IOException_t);

    QxMubConfig::Configuration_t server(String_t("conf.server"));
    server.SetAttrValue(PolicyArrayReader::kMaxSizeKey, "1000");
    QxMubConfig::ConfigUpdate_t update;
    update.SetConfig(server);
    // The setting arrives as text and must count from here on without a restart, so GetMaxSize may
    // not hold on to the default it returned above.
    update.Apply();
    EXPECT_EQ(PolicyArrayReader::GetMaxSize(), 1000u);
    EXPECT_NO_THROW(PolicyArrayReader::CheckSize(1000));
    EXPECT_THROW(PolicyArrayReader::CheckSize(1001), QxMubIo::IOException_t);
}

}  // namespace
