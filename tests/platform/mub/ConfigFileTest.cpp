/*
 * Checks the text form of configuration groups in both directions. ConfigWriter_t turns a group
 * into sections with key and value lines, and ConfigReader_t merges such text into a group that
 * may already hold values. Awkward strings go through a full round trip, hand-written text is read
 * with its loose spacing, and malformed text has to fail with its line named. Everything runs on
 * strings and streams in memory, without settings files.
 */
#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/ConfigGroup_t.h>
#include <QxMub/ConfigReader_t.h>
#include <QxMub/ConfigWriter_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/SyntaxException_t.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QxMubCfgFile::ConfigReader_t;
using QxMubCfgFile::ConfigWriter_t;
using QxMubConfig::ConfigGroup_t;
using QxMubConfig::Configuration_t;
using QxMubStr::String_t;

ConfigGroup_t Load(const std::string& text) {
    ConfigGroup_t group;
    ConfigReader_t::LoadText(text, group);
    return group;
}

// GetConfig by name adds a namespace that is not there yet, which is why the group is not const.
// Count the namespaces before calling this with a name that may be absent.
String_t ValueOf(ConfigGroup_t& group, const char* ns, const char* key) {
    return group.GetConfig(String_t(ns)).GetValue(String_t(key));
}

struct Tricky {
    const char* what;
    std::string key;
    std::string value;
};

TEST(ConfigFile, TrickyKeysAndValuesSurviveWriteAndRead) {
    // The keys have to be distinct, as a repeated one would replace the earlier value and upset
    // the count and the index comparison below. The control character sample is written in pieces
    // because a hex escape takes in every hex digit that follows: \x01b would be read as one
    // number.
    const std::vector<Tricky> cases = {
        {"plain", "KEY", "value"},
        {"equals signs", "URL", "a=b==c="},
        {"blanks inside", "MSG", "hello big world"},
        {"leading and trailing blanks", "PAD", "  padded\t "},
        {"empty value", "EMPTY", ""},
        {"non-ASCII UTF-8", "GRUSS", "Gr\xC3\xBC\xC3\x9F Gott \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"quotes", "Q", "\"quoted\" and \"more"},
        {"backslashes", "PATH", "C:\\temp\\x41\\"},
        {"line breaks and tabs", "ML", "one\ntwo\r\nthree\tfour"},
        {"control characters", "CTL", std::string("a\x01" "b\x7f" "c", 5)},
        {"comment and section marks", "HASH", "# not a comment ; [nor a section]"},
        {"key with equals and blanks", " a = b ", "x"},
        {"key that looks like a section", "[sec]", "y"},
        {"key that looks like a comment", "#k", "z"},
        {"empty key", "", "no name"},
        {"non-ASCII key", "Schl\xC3\xBCssel", "v"},
    };
    ConfigGroup_t group;
    // The returned object refers to the group's own entry: what is set through config is in the
    // group when it is written, with nothing to put back.
    Configuration_t config = group.GetConfig(String_t("test.ns"));
    for (const auto& c : cases) config.SetAttrValue(String_t(c.key), String_t(c.value));

    ConfigGroup_t back = Load(ConfigWriter_t::ToText(group));
    ASSERT_EQ(back.GetConfigCount(), 1);
    Configuration_t read = back.GetConfig(0);
    EXPECT_EQ(read.GetNamespace(), String_t("test.ns"));
    ASSERT_EQ(read.GetAttrCount(), static_cast<int>(cases.size()));
    // Compared by position, so the writer and the reader must also keep the order in which the
    // keys were set.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        String_t name;
        String_t value;
        read.GetAttr(static_cast<int>(i), name, value);
        EXPECT_EQ(name.Str(), cases[i].key) << cases[i].what;
        EXPECT_EQ(value.Str(), cases[i].value) << cases[i].what;
    }
}

TEST(ConfigFile, HandWrittenFilesReadAsAnOperatorExpects) {
    ConfigGroup_t group = Load(
        "\xEF\xBB\xBF# settings of the node\r\n"
        "[conf.core]\r\n"
        "  ASYNC_CONTROL_NOTIFY   =   true  \r\n"
        "; another comment\n"
        "\n"
        "DIR = C:\\Program Files\\x\n"
        "[ pkg1:conf.server ]\n"
        "A = 1\n"
        "[conf.core]\n"
        "ASYNC_CONTROL_NOTIFY = false\n"
        "QUOTED = \"  kept  \"   \n"
        "[empty.ns]\n");
    // Four section headers give three namespaces: the second [conf.core] continues the first one,
    // which keeps its place at the front.
    ASSERT_EQ(group.GetConfigCount(), 3);
    EXPECT_EQ(group.GetConfig(0).GetNamespace(), String_t("conf.core"));
    EXPECT_EQ(group.GetConfig(1).GetNamespace(), String_t("pkg1:conf.server"));
    EXPECT_EQ(group.GetConfig(2).GetAttrCount(), 0);
    EXPECT_EQ(ValueOf(group, "conf.core", "ASYNC_CONTROL_NOTIFY"), String_t("false"));  // later wins
    // Outside quotes a backslash is an ordinary character; the escape rules apply to quoted text
    // only.
    EXPECT_EQ(ValueOf(group, "conf.core", "DIR"), String_t("C:\\Program Files\\x"));
    // The blanks inside the quotes belong to the value, while the three after the closing quote
    // are dropped.
    EXPECT_EQ(ValueOf(group, "conf.core", "QUOTED"), String_t("  kept  "));
}

TEST(ConfigFile, LoadingIntoAGroupLetsTheLaterTextWin) {
    ConfigGroup_t group;
    ConfigReader_t::LoadText("[ns]\nA = from first\nB = only first\n", group);
    ConfigReader_t::LoadText("[ns]\nA = from second\n[other]\nC = c\n", group);
    // Merging goes key by key, not section by section: the second text replaces A, and B from the
    // first stays.
    EXPECT_EQ(ValueOf(group, "ns", "A"), String_t("from second"));
    EXPECT_EQ(ValueOf(group, "ns", "B"), String_t("only first"));
    EXPECT_EQ(group.GetConfigCount(), 2);
}

TEST(ConfigFile, MalformedTextIsRefusedWithTheLineAndTheGroupUntouched) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[ok]\nA = 1\nno equals sign\n", "line 3"},
        {"A = 1\n", "line 1"},
        {"[bad name]\n", "line 1"},
        {"[../escape]\n", "line 1"},
        {"[a:b:c]\n", "line 1"},
        {"[]\n", "line 1"},
        {"[open\n", "line 1"},
        {"[ok]\n = no key\n", "line 2"},
        {"[ok]\nA = \"unterminated\n", "line 2"},
        {"[ok]\nA = \"bad \\q escape\"\n", "line 2"},
        {"[ok]\nA = \"bad \\x4 hex\"\n", "line 2"},
        {"[ok]\nA = \"x\" trailing\n", "line 2"},
        {"[ok]\n\"key\" value\n", "line 2"},
    };
    for (const auto& [text, line] : cases) {
        ConfigGroup_t group;
        group.GetConfig(String_t("kept")).SetAttrValue(String_t("K"), String_t("V"));
        try {
            // The third argument names the source of the text and has to appear in the message
            // along with the line.
            ConfigReader_t::LoadText(text, group, String_t("policy data"));
            ADD_FAILURE() << "accepted: " << text;
        } catch (const QxMubCfgFile::SyntaxException_t& e) {
            EXPECT_NE(std::string(e.what()).find(line), std::string::npos) << text << " -> " << e.what();
            EXPECT_NE(std::string(e.what()).find("policy data"), std::string::npos) << e.what();
        }
        // Still only the namespace kept, even where a valid [ok] section came before the faulty
        // line: nothing may enter the group until the whole text has been accepted.
        EXPECT_EQ(group.GetConfigCount(), 1) << text;
    }
}

TEST(ConfigFile, WriterRefusesANamespaceTheReaderWouldNotTake) {
    ConfigGroup_t group;
    // The group itself takes this name. The refusal comes when writing, where the line break would
    // split the section header in two.
    group.GetConfig(String_t("bad\nname")).SetAttrValue(String_t("A"), String_t("1"));
    EXPECT_THROW(ConfigWriter_t::ToText(group), QxMubMsg::IllegalArgumentError_t);
}

TEST(ConfigFile, AnEmptyGroupWritesNothingAndAnEmptyNamespaceKeepsItsSection) {
    ConfigGroup_t empty;
    EXPECT_EQ(ConfigWriter_t::ToText(empty), "");
    ConfigGroup_t one;
    // Asking for the namespace is enough to create it, without any key.
    one.GetConfig(String_t("lonely"));
    ConfigGroup_t back = Load(ConfigWriter_t::ToText(one));
    ASSERT_EQ(back.GetConfigCount(), 1);
    EXPECT_EQ(back.GetConfig(0).GetNamespace(), String_t("lonely"));
}

TEST(ConfigFile, StreamsCarryTheSameTextAsLongerThanOneRead) {
    ConfigGroup_t group;
    Configuration_t config = group.GetConfig(String_t("big"));
    // Each value begins with a blank, so it survives only if the writer quotes it.
    for (int i = 0; i < 2000; ++i)
        config.SetAttrValue(String_t("KEY" + std::to_string(i)), String_t(" value = " + std::to_string(i)));
    QxMubIo::CharArrayOutputStream_t out;
    ConfigWriter_t::Write(out, group);
    EXPECT_EQ(out.ToCharArray().ToStdString(), ConfigWriter_t::ToText(group));
    // Guards the premise of the test: a shorter text could arrive in a single read, and the
    // joining of several reads would go untested.
    ASSERT_GT(out.Size(), 8192u);

    QxMubIo::CharArrayInputStream_t in(out.ToCharArray());
    ConfigGroup_t back;
    ConfigReader_t::Load(in, back);
    // Comparing the written texts covers the namespace, the keys, their order and their values at
    // once.
    EXPECT_EQ(ConfigWriter_t::ToText(back), ConfigWriter_t::ToText(group));
}

}  // namespace
