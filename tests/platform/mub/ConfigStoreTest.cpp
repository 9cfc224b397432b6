/*
 * Tests the settings store on disk, where default, local and policy files are merged when a
 * namespace is opened: policy wins over local, and local over default. ConfigUpdate_t collects
 * steps, and Apply carries them out on the local file only; it also puts a waiting
 * new_policy_settings.ini in the place of the policy file. ConfigNamespace_t reads a single
 * namespace, ConfigBase_t all those of a package or of the node. Tests write files directly to set
 * up the layers and to break them, and otherwise go through these classes.
 */
#include "ConfigTestDir.h"

#include <QxMub/ConfigBase_t.h>
#include <QxMub/ConfigNamespace_t.h>
#include <QxMub/ConfigUpdate_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/SyntaxException_t.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using QxMubConfig::ConfigBase_t;
using QxMubConfig::ConfigGroup_t;
using QxMubConfig::ConfigNamespace_t;
using QxMubConfig::ConfigUpdate_t;
using QxMubConfig::Configuration_t;
using QxMubStr::String_t;

using ConfigStore = ConfigTestDir;

// Opens the namespace anew on each call, so it sees the store as it is after the last update. A
// key that no layer holds gives a null string.
String_t Read(const char* ns, const char* key) { return ConfigNamespace_t(String_t(ns)).Open().GetValue(String_t(key)); }

// Makes one update with a single key. Other keys in the local file have to survive it, which
// several tests below rely on.
void Set(const char* ns, const char* key, const std::string& value, const char* package = "") {
    Configuration_t c{String_t(ns)};
    c.SetAttrValue(String_t(key), String_t(value));
    ConfigUpdate_t update{String_t(package)};
    update.SetConfig(c);
    update.Apply();
}

TEST_F(ConfigStore, TheDirectoryFollowsTheDataRoot) {
    EXPECT_EQ(ConfigBase_t::GetConfigDirectory().Str(), ConfDir());
}

TEST_F(ConfigStore, AValueWrittenThroughAnUpdateIsReadBack) {
    // Holds what plain text would lose: blanks at both ends, quotes, an equals sign, a line break
    // and non-ASCII characters.
    const std::string tricky = "  a=b \"c\" \xC3\xA4\xE2\x82\xAC\n2nd line  ";
    Set("conf.core", "TRICKY", tricky);
    Set("conf.core", "EMPTY", "");
    Set("conf.server", "AUDIT_LOGGING", "true");

    EXPECT_EQ(Read("conf.core", "TRICKY").Str(), tricky);
    // An empty value is a value: it must come back as an empty string, while the key that was
    // never set below gives null.
    EXPECT_EQ(Read("conf.core", "EMPTY"), String_t(""));
    EXPECT_TRUE(ConfigNamespace_t(String_t("conf.server")).Open().GetBool(String_t("AUDIT_LOGGING")));
    EXPECT_TRUE(Read("conf.core", "NEVER_SET").IsNull());
    EXPECT_TRUE(Exists("local_settings.ini"));
    // Only the settings file itself is left: no temporary file stays behind.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(ConfDir())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"local_settings.ini"});
}

TEST_F(ConfigStore, ASecondUpdateKeepsTheOtherLocalKeys) {
    Set("ns", "A", "1");
    Set("ns", "B", "2");
    // Each update has to read the local file, change it and write it back; writing only its own
    // keys would lose B here.
    Set("ns", "A", "3");
    EXPECT_EQ(Read("ns", "A"), String_t("3"));
    EXPECT_EQ(Read("ns", "B"), String_t("2"));
}

TEST_F(ConfigStore, PolicyWinsOverLocalWhichWinsOverDefault) {
    // The letters of a key name the layers that hold it: LP is in the local and the policy file,
    // so policy is expected, and DL is in default and local, so local wins.
    WriteFile("default_settings.ini", "[ns]\nD = default\nDL = default\nDP = default\nDLP = default\n");
    WriteFile("local_settings.ini", "[ns]\nL = local\nDL = local\nLP = local\nDLP = local\n");
    WriteFile("policy_settings.ini", "[ns]\nP = policy\nDP = policy\nLP = policy\nDLP = policy\n");
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"D", "default"}, {"L", "local"},   {"P", "policy"},   {"DL", "local"},
        {"DP", "policy"}, {"LP", "policy"}, {"DLP", "policy"},
    };
    Configuration_t merged = ConfigNamespace_t(String_t("ns")).Open();
    for (const auto& c : cases) EXPECT_EQ(merged.GetValue(String_t(c.key)), String_t(c.expected)) << c.key;
    // The files hold twelve lines with seven different keys; each key may appear only once in the
    // merged result.
    EXPECT_EQ(merged.GetAttrCount(), 7);

    // An update changes the local layer only: the policy value stays in force.
    Set("ns", "DLP", "new local");
    EXPECT_EQ(Read("ns", "DLP"), String_t("policy"));
    // Unlike DLP, D has no policy value, so the new local value takes effect over the default.
    Set("ns", "D", "new local");
    EXPECT_EQ(Read("ns", "D"), String_t("new local"));
}

TEST_F(ConfigStore, ClearingDropsLocalKeysAndLetsLowerLayersShowThrough) {
    WriteFile("default_settings.ini", "[ns]\nA = default\n");
    Set("ns", "A", "local");
    Set("ns", "B", "local");
    Set("other", "C", "local");

    ConfigUpdate_t clearA{String_t("")};
    clearA.ClearAttr(String_t("ns"), String_t("A"));
    // Clearing what is not there, be it a key or a whole namespace, is accepted and must not keep
    // the other steps from being applied.
    clearA.ClearAttr(String_t("ns"), String_t("NOT_THERE"));
    clearA.ClearAttr(String_t("no.such.ns"), String_t("X"));
    clearA.Apply();
    EXPECT_EQ(Read("ns", "A"), String_t("default"));
    EXPECT_EQ(Read("ns", "B"), String_t("local"));

    ConfigUpdate_t clearNs{String_t("")};
    // Removes only the local section: B was held there alone and is gone, while A still has its
    // default and the other namespace keeps its key.
    clearNs.ClearNamespace(String_t("ns"));
    clearNs.Apply();
    EXPECT_TRUE(Read("ns", "B").IsNull());
    EXPECT_EQ(Read("ns", "A"), String_t("default"));
    EXPECT_EQ(Read("other", "C"), String_t("local"));
}

TEST_F(ConfigStore, StepsOfOneUpdateApplyInTheOrderTheyWereMade) {
    ConfigUpdate_t update{String_t("")};
    Configuration_t c{String_t("ns")};
    c.SetAttrValue(String_t("A"), String_t("1"));
    update.SetConfig(c);
    // Stands between the two SetConfig steps on purpose. If Apply did all clearing first, A would
    // survive; if it did all clearing last, B would be lost.
    update.ClearNamespace(String_t("ns"));
    Configuration_t d{String_t("ns")};
    d.SetAttrValue(String_t("B"), String_t("2"));
    update.SetConfig(d);
    update.Apply();
    EXPECT_TRUE(Read("ns", "A").IsNull());
    EXPECT_EQ(Read("ns", "B"), String_t("2"));
}

TEST_F(ConfigStore, APackageKeepsItsNamespacesApartFromTheNodesOwn) {
    Set("conf.cluster", "K", "node", "");
    Set("conf.cluster", "K", "package", "app1.pkg");
    Set("only.in.pkg", "X", "1", "app1.pkg");
    // In the files, a package's namespace is written with the package name and a colon in front.
    // The app2 section must show up neither for app1.pkg nor for the node.
    WriteFile("policy_settings.ini", "[app1.pkg:conf.cluster]\nP = from policy\n[app2:conf.cluster]\nK = other\n");

    EXPECT_EQ(Read("conf.cluster", "K"), String_t("node"));
    EXPECT_TRUE(Read("conf.cluster", "P").IsNull());

    ConfigGroup_t pkg = ConfigBase_t::Open(String_t("app1.pkg"));
    // The two are conf.cluster, merged from the local and the policy file, and only.in.pkg. They
    // are asked for by their plain names, without the package in front.
    ASSERT_EQ(pkg.GetConfigCount(), 2);
    Configuration_t cluster = pkg.GetConfig(String_t("conf.cluster"));
    EXPECT_EQ(cluster.GetValue(String_t("K")), String_t("package"));
    EXPECT_EQ(cluster.GetValue(String_t("P")), String_t("from policy"));
    EXPECT_EQ(pkg.GetConfig(String_t("only.in.pkg")).GetValue(String_t("X")), String_t("1"));

    ConfigGroup_t own = ConfigBase_t::Open(String_t(""));
    // conf.cluster is the only namespace stored without a package; those of app1.pkg and app2 must
    // not be listed here.
    ASSERT_EQ(own.GetConfigCount(), 1);
    EXPECT_EQ(own.GetConfig(0).GetNamespace(), String_t("conf.cluster"));
    EXPECT_EQ(ConfigBase_t::Open(String_t()).GetConfigCount(), 1);  // null is the node's own as well
    // An unknown package is no error but gives an empty group.
    EXPECT_EQ(ConfigBase_t::Open(String_t("nobody")).GetConfigCount(), 0);
}

TEST_F(ConfigStore, NamesThatAreNotPlainAreRefusedBeforeAnythingIsWritten) {
    // These names would end up in section headers, where a colon parts package and namespace and a
    // line break or bracket would spoil the line. The name with a NUL is built with its length, as
    // it would otherwise end after the a.
    const std::vector<std::string> bad = {
        "../etc",  "a/b",  "a\\b", "a b", "pkg:ns", ".",         "..", std::string("a\0b", 3),
        "line\nx", "tab\t", "\xC3\xA4", "semi;", "[x]",   std::string(256, 'a'),
    };
    for (const auto& name : bad) {
        const String_t n(name);
        EXPECT_THROW(ConfigUpdate_t{n}, QxMubMsg::IllegalArgumentError_t) << name;
        EXPECT_THROW(ConfigBase_t::Open(n), QxMubMsg::IllegalArgumentError_t) << name;
        EXPECT_THROW(ConfigNamespace_t(n).Open(), QxMubMsg::IllegalArgumentError_t) << name;
        // The update itself is valid, so each refusal below comes from the name given to that
        // step, when the step is made and not at Apply.
        ConfigUpdate_t update{String_t("")};
        EXPECT_THROW(update.SetConfig(Configuration_t(n)), QxMubMsg::IllegalArgumentError_t) << name;
        EXPECT_THROW(update.ClearNamespace(n), QxMubMsg::IllegalArgumentError_t) << name;
        EXPECT_THROW(update.ClearAttr(n, String_t("A")), QxMubMsg::IllegalArgumentError_t) << name;
        // A refused step must leave no trace, or a caller that catches the error and then calls
        // Apply would still write it.
        EXPECT_TRUE(update.IsEmpty());
    }
    // Empty is accepted as a package name but not as a namespace.
    EXPECT_THROW(ConfigUpdate_t{String_t("")}.SetConfig(Configuration_t(String_t(""))),
                 QxMubMsg::IllegalArgumentError_t);
    try {
        ConfigUpdate_t{String_t("../x")};
    } catch (const QxMubMsg::IllegalArgumentError_t& e) {
        EXPECT_NE(std::string(e.what()).find("'../x' is not valid"), std::string::npos) << e.what();
    }
    // Refused names must not have created any file, not even an empty one.
    EXPECT_TRUE(std::filesystem::is_empty(ConfDir()));
    // The counterpart to the list above: letters, digits, hyphen, underscore and dot are accepted.
    EXPECT_NO_THROW(ConfigUpdate_t{String_t("A-z_0.9")});
}

TEST_F(ConfigStore, AnAttributeWithoutNameIsRefused) {
    Configuration_t c{String_t("ns")};
    c.SetAttrValue(String_t(""), String_t("value"));
    ConfigUpdate_t update{String_t("")};
    // Stricter than the file format, which can carry an empty key when ConfigWriter_t writes it.
    EXPECT_THROW(update.SetConfig(c), QxMubMsg::IllegalArgumentError_t);
}

TEST_F(ConfigStore, ABrokenLocalFileIsReportedAndLeftAsItWas) {
    const std::string broken = "[ns]\nA = 1\nthis line is no setting\n";
    WriteFile("local_settings.ini", broken);
    EXPECT_THROW(ConfigNamespace_t(String_t("ns")).Open(), QxMubCfgFile::SyntaxException_t);
    // Writing has to read the old file first. It fails there, before anything is replaced, so an
    // operator's broken file is not overwritten.
    EXPECT_THROW(Set("ns", "B", "2"), QxMubCfgFile::SyntaxException_t);
    EXPECT_EQ(ReadFile("local_settings.ini"), broken);
    try {
        ConfigNamespace_t(String_t("ns")).Open();
    } catch (const QxMubCfgFile::SyntaxException_t& e) {
        // The message has to lead to the spot: which file it is and which line in it, here the
        // third.
        EXPECT_NE(std::string(e.what()).find("local_settings.ini"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
}

TEST_F(ConfigStore, AnEmptyUpdatePromotesTheNewPolicySettingsWhole) {
    WriteFile("policy_settings.ini", "[ns]\nOLD = 1\n");
    const std::string fresh = "# merged\n[ns]\nNEW = \"  2 \"\n";
    WriteFile("new_policy_settings.ini", fresh);
    // The new file replaces the old one and is not merged with it: OLD disappears, and even the
    // comment line is kept.
    ConfigUpdate_t{String_t("")}.Apply();
    EXPECT_FALSE(Exists("new_policy_settings.ini"));
    EXPECT_EQ(ReadFile("policy_settings.ini"), fresh);  // byte for byte: the next comparison finds them equal
    EXPECT_TRUE(Read("ns", "OLD").IsNull());
    EXPECT_EQ(Read("ns", "NEW"), String_t("  2 "));

    ConfigUpdate_t{String_t("")}.Apply();  // nothing waiting: nothing changes
    EXPECT_EQ(ReadFile("policy_settings.ini"), fresh);
    // An update without steps must not create a local file.
    EXPECT_FALSE(Exists("local_settings.ini"));
}

TEST_F(ConfigStore, ANewPolicySettingsFileThatCannotBeReadIsNotPromoted) {
    WriteFile("policy_settings.ini", "[ns]\nOLD = 1\n");
    WriteFile("new_policy_settings.ini", "[ns]\nbroken\n");
    // The waiting file is parsed before it takes the old one's place, so on an error both stay as
    // they were and the old policy remains in force.
    EXPECT_THROW(ConfigUpdate_t{String_t("")}.Apply(), QxMubCfgFile::SyntaxException_t);
    EXPECT_TRUE(Exists("new_policy_settings.ini"));
    EXPECT_EQ(Read("ns", "OLD"), String_t("1"));
}

// Runs what on a thread of its own and says how it ended; a call that hangs
// is left behind (blocked in open) instead of holding the whole test run.
std::string EndOf(std::function<void()> what) {
    // The function is moved into the task, and the result travels through the future. The thread
    // thus uses nothing of this call's stack and may outlive it when it hangs.
    std::packaged_task<std::string()> task([what = std::move(what)] {
        try {
            what();
            return std::string("returned");
        } catch (const QxMubIo::IOException_t& e) {
            return std::string("refused: ") + e.what();
        } catch (const std::exception& e) {
            return std::string("other: ") + e.what();
        }
    });
    std::future<std::string> end = task.get_future();
    // Detached because joining would wait for a hanging call. A future from std::async would not
    // do either, as its destructor waits for the thread.
    std::thread(std::move(task)).detach();
    if (end.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return "hangs";
    return end.get();
}

// A FIFO in a settings file's place has no writer: opening it to read would
// wait for one, and with it the start of every program that reads settings.
TEST_F(ConfigStore, ASettingsFileThatIsAFifoIsRefusedWithoutWaiting) {
    struct Case {
        const char* file;
        std::function<void()> read;
    };
    // The first three cases reach each layer through a plain read. The others show that updates
    // meet the same check: Set reads the local file before it rewrites it, and an empty Apply
    // reads the waiting policy file.
    const Case cases[] = {
        {"default_settings.ini", [] { Read("ns", "A"); }},
        {"local_settings.ini", [] { Read("ns", "A"); }},
        {"policy_settings.ini", [] { Read("ns", "A"); }},
        {"local_settings.ini", [] { Set("ns", "A", "1"); }},
        {"new_policy_settings.ini", [] { ConfigUpdate_t{String_t("")}.Apply(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The owner may read and write the FIFO, so the refusal cannot come from missing
        // permissions.
        ASSERT_EQ(::mkfifo(PathOf(c.file).c_str(), 0600), 0);
        const std::string end = EndOf(c.read);
        // rfind with position 0 tests for a prefix: it tells an IOException_t from a normal
        // return, another exception or a hang.
        EXPECT_EQ(end.rfind("refused: ", 0), 0u) << end;
        EXPECT_NE(end.find("not a regular file"), std::string::npos) << end;
        EXPECT_NE(end.find(c.file), std::string::npos) << end;
        // Needed before the next round: mkfifo fails if the name exists, and local_settings.ini is
        // used twice. A FIFO left behind could also be the one the next case stumbles over, so the
        // wrong file would be named.
        std::filesystem::remove(PathOf(c.file));
    }
}

}  // namespace
