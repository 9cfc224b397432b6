/*
 * Runs the settings reader, writer and clearer against real files below a data root and checks
 * both the files and the numbers of the errors raised. A policy write makes
 * new_policy_settings.ini first, compares it with policy_settings.ini and starts the update only
 * on a difference, so the tests watch the two files together. Local settings are written and
 * cleared in local_settings.ini and read back through SettingsReader. Most operations use up their
 * object once they succeed, which is why many calls are made on temporaries, while a refused or
 * failed call leaves its object usable.
 */
#include "ParTestSupport.h"

#include "TraceCapture.h"

#include "QxConfPar/SettingsClear.h"
#include "QxConfPar/SettingsReader.h"
#include "QxConfPar/SettingsWriter.h"

#include <QxMub/ConfigBase_t.h>
#include <QxMub/ConfigWriter_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/TraceObj_t.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using QxConfPar::SettingsClear;
using QxConfPar::SettingsReader;
using QxConfPar::SettingsWriter;
using QxMubConfig::ConfigGroup_t;
using QxMubStr::String_t;

// Exists only in passing: a successful WritePolicySettings leaves no such file, while a failed
// update leaves it behind.
constexpr const char* kNew = "new_policy_settings.ini";
constexpr const char* kPolicy = "policy_settings.ini";
constexpr const char* kLocal = "local_settings.ini";

// Gives two namespaces whatever the count: conf.core with KEY_0 up to KEY_(keys-1), and
// conf.server with one attribute. Group(2) holds KEY_0 = "value 0" and KEY_1 = "value 1". Equal
// counts give equal groups, so a test may build the expected group anew.
ConfigGroup_t Group(int keys) {
    ConfigGroup_t group;
    auto core = group.GetConfig(String_t("conf.core"));
    for (int i = 0; i < keys; ++i) core.SetAttrValue("KEY_" + std::to_string(i), "value " + std::to_string(i));
    group.GetConfig(String_t("conf.server")).SetAttrValue("AUDIT_LOGGING", "true");
    return group;
}

std::string Text(const ConfigGroup_t& group) { return QxMubCfgFile::ConfigWriter_t::ToText(group); }

// Answers 0 when the file cannot be examined, so a missing file compares as different from one
// created later.
ino_t InodeOf(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Looks at the first message only and needs the exception to carry at least one.
unsigned NumberOf(const QxMubMsg::Exception_t& e) { return e.GetMessageList()[0].GetNumber(); }

class SettingsAccessTest : public ::testing::Test {
protected:
    ParTest::DataRoot m_root;
};

// What "policy_settings.ini" holds before the write, and whether the write
// must start the update (which promotes the new file over it).
TEST_F(SettingsAccessTest, WritePolicySettingsStartsTheUpdateOnlyWhenTheFilesDiffer) {
    // Each case derives the old content from the very text the write will produce, so the
    // difference is exactly the one its name tells.
    struct Case {
        const char* name;
        int keys;  // 1000 keys make files of several read buffers
        std::function<std::string(const std::string&)> current;  // null: no file
        bool updates;
    };
    const Case cases[] = {
        {"equal", 3, [](const std::string& t) { return t; }, false},
        {"equal, long", 1000, [](const std::string& t) { return t; }, false},
        {"missing", 3, nullptr, true},
        {"same length, one byte differs", 3,
         [](const std::string& t) {
             std::string s = t;
             // Flipping the lowest bit changes any byte, for example 0x65 to 0x64, and keeps the
             // length, so comparing sizes is not enough to find it.
             s[s.size() - 2] ^= 1;
             return s;
         },
         true},
        {"same length, last byte of a long file differs", 1000,
         [](const std::string& t) {
             std::string s = t;
             // The difference lies near the end of a long text, so a comparison that stopped after
             // its first buffer would wrongly find the files equal.
             s[s.size() - 2] ^= 1;
             return s;
         },
         true},
        {"shorter", 3, [](const std::string& t) { return t.substr(0, t.size() - 1); }, true},
        {"longer", 3, [](const std::string& t) { return t + "\n"; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that no settings file of the previous case takes part in the
        // comparison.
        ParTest::DataRoot root;
        const ConfigGroup_t group = Group(c.keys);
        const std::string text = Text(group);
        if (c.current) root.Write(kPolicy, c.current(text));
        const ino_t before = InodeOf(root.ConfigFile(kPolicy));

        SettingsWriter(String_t(""), group).WritePolicySettings();

        // The old and the new file exist side by side before the promotion and so have different
        // inodes. An unchanged inode therefore means that the old file was kept. The content
        // cannot tell this, since it equals the text in every case.
        const ino_t after = InodeOf(root.ConfigFile(kPolicy));
        EXPECT_EQ(after != before, c.updates) << "the update replaces policy_settings.ini with the new file";
        EXPECT_EQ(root.Read(kPolicy), text);
        EXPECT_FALSE(root.Exists(kNew)) << "deleted when equal, promoted otherwise";
    }
}

TEST_F(SettingsAccessTest, AComparisonThatFailsCountsAsADifference) {
    TraceCapture traces;
    // Must come before the write, because the warning checked below is traced during it.
    QxMubTrc::TraceObj_t::Configure("conf.config=0x1f");
    // A directory in the place of the settings file cannot be read, nor
    // replaced by the update the write then starts.
    std::filesystem::create_directory(m_root.ConfigFile(kPolicy));

    SettingsWriter writer(String_t(""), Group(3));
    // The failed comparison does not throw; it is traced and the write goes on. The exception
    // comes from the update, which cannot put a file in the directory's place.
    EXPECT_THROW(writer.WritePolicySettings(), QxMubIo::IOException_t);

    EXPECT_TRUE(traces.Contains("conf-185")) << "warning 185 traced";
    EXPECT_EQ(m_root.Read(kNew), Text(Group(3))) << "the new file stays for the update";
}

TEST_F(SettingsAccessTest, WritePolicySettingsReportsAFileItCannotWriteAndLeavesNoPartOfIt) {
    std::filesystem::create_directory(m_root.ConfigFile(kNew));
    SettingsWriter writer(String_t(""), Group(3));
    try {
        writer.WritePolicySettings();
        // FAIL returns from the test at once, so the checks after the try block run only when the
        // exception came.
        FAIL() << "a directory in the new file's place";
    } catch (const QxMubIo::IOException_t& e) {
        EXPECT_EQ(NumberOf(e), 184u);
        // The message must name the full path of the file, not just its number.
        EXPECT_NE(e.GetMessageList()[0].GetText().Str().find(m_root.ConfigFile(kNew).string()), std::string::npos);
    }
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_root.ConfigDir())) {
        (void)entry;
        ++entries;
    }
    // The one entry is the directory made at the start of the test.
    EXPECT_EQ(entries, 1u) << "no temporary file left beside it";
    EXPECT_FALSE(m_root.Exists(kPolicy));

    // The writer is still ready once the way is clear.
    std::filesystem::remove(m_root.ConfigFile(kNew));
    writer.WritePolicySettings();
    EXPECT_EQ(m_root.Read(kPolicy), Text(Group(3)));
}

TEST_F(SettingsAccessTest, WritePolicySettingsReportsADirectoryItCannotMake) {
    // With a plain file named conf, the directory can be neither found nor created. Number 183
    // tells this apart from 184, where the directory is there but the file cannot be written.
    std::filesystem::remove_all(m_root.Root() / "conf");
    ParTest::DataRoot::WriteFile(m_root.Root() / "conf", "a file where the directory belongs");
    try {
        SettingsWriter(String_t(""), Group(1)).WritePolicySettings();
        FAIL() << "no configuration directory";
    } catch (const QxMubIo::IOException_t& e) {
        EXPECT_EQ(NumberOf(e), 183u);
    }
}

TEST_F(SettingsAccessTest, UpdateLocalWritesTheGroupAndTheReaderReadsItBack) {
    ConfigGroup_t group = Group(2);
    SettingsWriter(String_t(), group).UpdateLocal();  // a null package is the node's own

    const ConfigGroup_t read = SettingsReader(String_t()).Read();
    QxMubConfig::Configuration_t core;
    // Fills core only when the namespace is found, hence the ASSERT before its values are used.
    ASSERT_TRUE(read.FindConfig(String_t("conf.core"), core));
    EXPECT_EQ(core.GetValue("KEY_1"), String_t("value 1"));
    QxMubConfig::Configuration_t server;
    ASSERT_TRUE(read.FindConfig(String_t("conf.server"), server));
    EXPECT_EQ(server.GetValue("AUDIT_LOGGING"), String_t("true"));

    // A named package keeps to its own sections.
    SettingsWriter(String_t("agent"), Group(1)).UpdateLocal();
    // Group(1) has the namespaces conf.core and conf.server, hence 2. In the file the package
    // stands before the namespace with a colon between them.
    EXPECT_EQ(SettingsReader(String_t("agent")).Read().GetConfigCount(), 2);
    EXPECT_NE(m_root.Read(kLocal).find("[agent:conf.core]"), std::string::npos);
}

TEST_F(SettingsAccessTest, ClearTakesOneAttributeOrTheWholeNamespace) {
    ParTest::DataRoot::SetLocal("conf.core", "A", "1");
    ParTest::DataRoot::SetLocal("conf.core", "B", "2");

    SettingsClear(String_t(""), QxMubArray::CharArray_t("conf.core")).ClearAttr(QxMubArray::CharArray_t("A"));
    QxMubConfig::Configuration_t core;
    // A reader built without arguments can read, unlike a SettingsWriter or SettingsClear built
    // so, which refuse with 182 and 187.
    ASSERT_TRUE(SettingsReader().Read().FindConfig(String_t("conf.core"), core));
    EXPECT_TRUE(core.GetValue("A").IsNull());
    EXPECT_EQ(core.GetValue("B"), String_t("2"));

    SettingsClear(String_t(""), QxMubArray::CharArray_t("conf.core")).ClearNamespace();
    // The namespace itself must be gone, not merely emptied, although B was still in it.
    EXPECT_FALSE(SettingsReader().Read().FindConfig(String_t("conf.core"), core));
}

// Each object does one operation; a second one (or one on an object built
// without arguments) is refused and changes nothing.
TEST_F(SettingsAccessTest, ASpentObjectRefusesASecondOperation) {
    struct Case {
        const char* name;
        std::function<void()> first;
        std::function<void()> second;
        unsigned number;
    };
    // These live outside the table because the lambdas hold references: first and second must
    // reach the same object, and it must outlive the loop.
    SettingsReader reader(String_t(""));
    SettingsWriter local(String_t(""), Group(1));
    SettingsWriter policy(String_t(""), Group(1));
    SettingsClear clearAttr(String_t(""), QxMubArray::CharArray_t("conf.core"));
    SettingsClear clearNamespace(String_t(""), QxMubArray::CharArray_t("conf.server"));
    SettingsWriter unready;
    SettingsClear unreadyClear;
    const Case cases[] = {
        {"Read", [&] { reader.Read(); }, [&] { reader.Read(); }, 181},
        {"UpdateLocal", [&] { local.UpdateLocal(); }, [&] { local.UpdateLocal(); }, 182},
        {"WritePolicySettings", [&] { policy.WritePolicySettings(); }, [&] { policy.WritePolicySettings(); }, 182},
        {"ClearAttr", [&] { clearAttr.ClearAttr(QxMubArray::CharArray_t("KEY_0")); },
         [&] { clearAttr.ClearAttr(QxMubArray::CharArray_t("KEY_0")); }, 187},
        {"ClearNamespace", [&] { clearNamespace.ClearNamespace(); }, [&] { clearNamespace.ClearNamespace(); }, 187},
        {"UpdateLocal unready", [] {}, [&] { unready.UpdateLocal(); }, 182},
        {"WritePolicySettings unready", [] {}, [&] { unready.WritePolicySettings(); }, 182},
        {"ClearAttr unready", [] {}, [&] { unreadyClear.ClearAttr(QxMubArray::CharArray_t("A")); }, 187},
        {"ClearNamespace unready", [] {}, [&] { unreadyClear.ClearNamespace(); }, 187},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.first();
        // Changed between the two operations so that a second one that did run would show:
        // UpdateLocal would put back "value 0", and ClearAttr would remove KEY_0.
        ParTest::DataRoot::SetLocal("conf.core", "KEY_0", "changed since");
        // These two names hide the writers local and policy inside the loop only; the lambdas
        // captured the outer objects and still call those.
        const std::string local = m_root.Read(kLocal);
        const std::string policy = m_root.Read(kPolicy);
        try {
            c.second();
            FAIL() << "second operation accepted";
        } catch (const QxMubMsg::IllegalStateError_t& e) {
            EXPECT_EQ(NumberOf(e), c.number);
        }
        EXPECT_EQ(m_root.Read(kLocal), local);
        EXPECT_EQ(m_root.Read(kPolicy), policy);
        EXPECT_FALSE(m_root.Exists(kNew));
    }
}

// Names from a remote request reach the store only as plain names; a
// refused one leaves the object ready for a proper request.
TEST_F(SettingsAccessTest, NamesThatAreNotPlainAreRefusedBeforeAnythingIsWritten) {
    ParTest::DataRoot::SetLocal("conf.core", "A", "1");
    const std::string local = m_root.Read(kLocal);
    // In turn: a step up the directory tree, a path separator, a line break that would begin a
    // section header of its own, and the empty name.
    const char* bad[] = {"../etc", "a/b", "x]\n[conf.core", ""};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        // An empty package is valid and means the node's own settings, so the empty name is tried
        // as a namespace only.
        if (*name != '\0') {
            // The braces matter: with parentheses this line would declare a function named reader.
            SettingsReader reader{String_t(name)};
            EXPECT_THROW(reader.Read(), QxMubMsg::IllegalArgumentError_t);
            SettingsWriter writer(String_t(name), Group(1));
            EXPECT_THROW(writer.UpdateLocal(), QxMubMsg::IllegalArgumentError_t);
            SettingsClear byPackage(String_t(name), QxMubArray::CharArray_t("conf.core"));
            EXPECT_THROW(byPackage.ClearNamespace(), QxMubMsg::IllegalArgumentError_t);
        }
        SettingsClear byNamespace(String_t(""), QxMubArray::CharArray_t(name));
        EXPECT_THROW(byNamespace.ClearAttr(QxMubArray::CharArray_t("A")), QxMubMsg::IllegalArgumentError_t);
        ConfigGroup_t group;
        // The group itself takes any name; the check comes when the group is written.
        group.GetConfig(String_t(name)).SetAttrValue("A", "2");
        SettingsWriter byGroup(String_t(""), group);
        EXPECT_THROW(byGroup.UpdateLocal(), QxMubMsg::IllegalArgumentError_t);
        EXPECT_EQ(m_root.Read(kLocal), local);
    }
    SettingsClear clear(String_t(""), QxMubArray::CharArray_t("a/b"));
    EXPECT_THROW(clear.ClearNamespace(), QxMubMsg::IllegalArgumentError_t);
    EXPECT_THROW(clear.ClearNamespace(), QxMubMsg::IllegalArgumentError_t) << "still ready, not spent (187)";
}

}  // namespace
