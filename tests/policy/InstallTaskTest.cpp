// The install of one policy array: what it puts in place, the rules against
// an installed policy, the refusal of damaged arrays and of names that would
// leave their directories, and that a failed update keeps the old policy.

#include <QxConf/ConfException.h>
#include <QxConf/PolicyArrayReader.h>

#include <QxMub/ConfigUpdate_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>

#include <QxConf/Authorization.h>
#include <QxConf/PolicyHeader.h>

#include "ExpectMessage.h"
#include "OperationFixture.h"
#include "TestPki.h"

#include <sys/stat.h>

#include <functional>
#include <optional>

namespace {

using namespace OpsTest;
using QxConf::InstallOptionsImpl;
using QxMubStr::String_t;

// Builds a conf.server configuration with one key and applies it as an update. Tests call it
// before the install that has to see the value.
void SetServerKey(const char* key, const char* value) {
    QxMubConfig::Configuration_t server(String_t("conf.server"));
    server.SetAttrValue(key, value);
    QxMubConfig::ConfigUpdate_t update;
    update.SetConfig(server);
    update.Apply();
}

// 0222 covers the write bits of owner, group and others: 0400 passes, 0644 leaves 0200 and fails.
// A missing file also gives false, so a true result proves that the file exists.
bool ReadOnly(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

class InstallTaskTest : public OperationTest {};

TEST_F(InstallTaskTest, PutsTheFilesInPlaceCachesQueuesAndAudits) {
    // The capitals are deliberate: "Pol-1" and "LogFile" have to turn up as "pol-1" and "logfile"
    // in the paths, the cache and the notifications.
    Install(TestPolicy().Id("Pol-1").Type("LogFile").File("d1", "data one").File("d2", ""));

    EXPECT_EQ(Slurp(PolicyDir() / "logfile" / "d1"), "data one");
    // A data file without content still has to be created, since the header lists it.
    EXPECT_TRUE(fs::exists(PolicyDir() / "logfile" / "d2"));
    ASSERT_TRUE(fs::exists(HeaderPath("logfile", "pol-1")));
    EXPECT_TRUE(ReadOnly(HeaderPath("logfile", "pol-1")));
    EXPECT_TRUE(ReadOnly(PolicyDir() / "logfile" / "d1"));
    // The files pass through the incoming directory on their way, and a finished install leaves
    // none of them there.
    EXPECT_TRUE(IncomingNames().empty());

    ASSERT_NE(Cached("pol-1"), nullptr);
    EXPECT_EQ(Cached("pol-1")->GetTypeName(), "logfile");
    // Reading the header back from disk checks the written file apart from the cached object; the
    // two could differ without either check noticing alone.
    const auto written = QxConf::PolicyHeaderImpl::Read(QxMubIo::File_t(HeaderPath("logfile", "pol-1").string()));
    EXPECT_EQ(written->GetName(), "Disk");
    EXPECT_EQ(written->GetDataFileCount(), 2);
    // One install gives exactly one audit record, whatever the number of files.
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{Audit::kInstallOk});

    // The install has only queued its notifications. The next line sends them, and the entry for a
    // first policy has to go out before the check of the policy itself.
    EXPECT_TRUE(m_control.Texts().empty());
    QxConf::PolicyOperationTestAccess::SendAllIgnoringControlFailure(Op());
    EXPECT_EQ(m_control.Texts(), (std::vector<std::string>{"FIRST_POLICY:logfile=", "CHECK_POLICY:logfile=pol-1"}));
}

TEST_F(InstallTaskTest, NotifySendsAtTheEndAndASecondPolicyOfTheTypeIsNoFirst) {
    // Default options notify, in contrast to the quiet ones most tests use, so the messages are
    // sent by the install itself.
    InstallOptionsImpl notify;
    Install(TestPolicy().Id("a").Type("snmp"), notify);
    EXPECT_EQ(m_control.Texts(), (std::vector<std::string>{"FIRST_POLICY:snmp=", "CHECK_POLICY:snmp=a"}));
    m_control.Clear();
    Install(TestPolicy().Id("b").Name("Other").Type("snmp"), notify);
    // The type already has policy "a", so no FIRST_POLICY comes before the check this time.
    EXPECT_EQ(m_control.Texts(), std::vector<std::string>{"CHECK_POLICY:snmp=b"});
}

// --- The install rules --------------------------------------------------------------

struct RuleCase {
    const char* what;
    // Installed before the case runs; nullopt makes the incoming policy a new one, to which the
    // rules about an installed policy do not apply.
    std::optional<TestPolicy> installed;
    TestPolicy incoming;
    // Changes a fresh set of quiet options, so settings of one case do not reach the next.
    std::function<void(InstallOptionsImpl&)> options;
    unsigned error;  // 0: installed
    // From here on the fields hold what a successful install should leave behind. They are not
    // looked at when error is set, and their defaults fit a policy with nothing special. The rows
    // fill the fields by position, so their order must not change.
    std::string status = "enabled";
    std::string owner = "";
    std::vector<std::string> categories = {};
    std::vector<std::string> attributes = {};
};

TEST_F(InstallTaskTest, Rules) {
    const auto none = [](InstallOptionsImpl&) {};
    // Rows that need a variation copy base first, so the setters change the copy and each row
    // starts from the same policy.
    const TestPolicy base = TestPolicy().Id("p1");
    const std::vector<RuleCase> cases = {
        // Owner.
        {"installed without owner accepts any owner", base, TestPolicy(base).Owner("b"), none, 0, "enabled", "b"},
        {"installed owner differs", TestPolicy(base).Owner("a"), TestPolicy(base).Owner("b"), none, 104},
        {"force owner", TestPolicy(base).Owner("a"), TestPolicy(base).Owner("b"),
         [](InstallOptionsImpl& o) { o.SetForceOwner(true); }, 0, "enabled", "b"},
        {"remove owner against an installed owner", TestPolicy(base).Owner("a"), TestPolicy(base).Owner("a"),
         [](InstallOptionsImpl& o) { o.RemoveOwner(); }, 104},
        {"the options' owner is compared", TestPolicy(base).Owner("a"), TestPolicy(base).Owner("x"),
         [](InstallOptionsImpl& o) { o.SetOwner("a"); }, 0, "enabled", "a"},
        {"owner case matters", TestPolicy(base).Owner("a"), TestPolicy(base).Owner("A"), none, 104},
        // Version, compared as text.
        {"10 is below 9 as text", TestPolicy(base).Version("9"), TestPolicy(base).Version("10"),
         [](InstallOptionsImpl& o) { o.SetCheckVersion(true); }, 105},
        {"2.0 above 1.9", TestPolicy(base).Version("1.9"), TestPolicy(base).Version("2.0"),
         [](InstallOptionsImpl& o) { o.SetCheckVersion(true); }, 0},
        {"equal versions", TestPolicy(base).Version("1.0"), TestPolicy(base).Version("1.0"),
         [](InstallOptionsImpl& o) { o.SetCheckVersion(true); }, 105},
        {"older without check version", TestPolicy(base).Version("2.0"), TestPolicy(base).Version("1.0"), none, 0},
        // Status.
        {"installed status kept over the xml", base, TestPolicy(base).Status("disabled"), none, 0, "enabled"},
        {"installed disabled kept over enable state", TestPolicy(base).Status("disabled"), base,
         [](InstallOptionsImpl& o) { o.SetEnabled(); }, 0, "disabled"},
        {"force state without enable state disables", base, base, [](InstallOptionsImpl& o) { o.ForceState(); }, 0,
         "disabled"},
        {"force state with enable state", TestPolicy(base).Status("disabled"), TestPolicy(base).Status("disabled"),
         [](InstallOptionsImpl& o) {
             // Forcing the state makes the options decide alone. Both policies are disabled here,
             // so "enabled" can only come from SetEnabled; the row above shows that forcing
             // without it gives "disabled".
             o.ForceState();
             o.SetEnabled();
         },
         0, "enabled"},
        {"new policy disabled by the options", std::nullopt, base, [](InstallOptionsImpl& o) { o.SetDisabled(); }, 0,
         "disabled"},
        {"new policy keeps its xml status", std::nullopt, TestPolicy(base).Status("disabled"), none, 0, "disabled"},
        // Categories.
        {"installed categories kept", TestPolicy(base).Category("x"), TestPolicy(base).Category("z"),
         [](InstallOptionsImpl& o) { o.SetAddCategory("y"); }, 0, "enabled", "", {"x"}},
        {"force category keeps the xml's and the added", TestPolicy(base).Category("x"),
         TestPolicy(base).Category("z"),
         [](InstallOptionsImpl& o) {
             // With SetForceCat the installed "x" is dropped, and the result is the "z" of the XML
             // followed by the added "y". Without it, as two rows up, "x" stays and even the added
             // category is ignored.
             o.SetAddCategory("y");
             o.SetForceCat(true);
         },
         0, "enabled", "", {"z", "y"}},
        {"installed without categories takes the new ones", base, TestPolicy(base).Category("z"),
         [](InstallOptionsImpl& o) { o.SetAddCategory("y"); }, 0, "enabled", "", {"z", "y"}},
        {"remove all categories, then add", std::nullopt, TestPolicy(base).Category("z").Category("w"),
         [](InstallOptionsImpl& o) {
             // Removal takes effect before addition: "z" and "w" go, then "y" is added, which
             // leaves just "y". The other order would leave nothing.
             o.SetRemoveAllCategories(true);
             o.SetAddCategory("y");
         },
         0, "enabled", "", {"y"}},
        // Attributes.
        {"installed attributes kept", TestPolicy(base).Attribute("k", "1"), TestPolicy(base).Attribute("k", "2"),
         none, 0, "enabled", "", {}, {"k=1"}},
        {"force attribute", TestPolicy(base).Attribute("k", "1"), TestPolicy(base).Attribute("k", "2"),
         [](InstallOptionsImpl& o) {
             // The value 2 from the XML replaces the installed 1 for "k", and the added pair
             // follows it. Without forcing, the installed attributes win, as the row above shows.
             o.SetForceAttr(true);
             o.SetAddAttribute("n", "v");
         },
         0, "enabled", "", {}, {"k=2", "n=v"}},
        {"remove one attribute", std::nullopt, TestPolicy(base).Attribute("k", "2").Attribute("m", "3"),
         [](InstallOptionsImpl& o) { o.SetRemoveAttribute("k", "2"); }, 0, "enabled", "", {}, {"m=3"}},
        // Type.
        {"another type under the id", base, TestPolicy(base).Type("snmp"), none, 606},
        {"force all replaces another type", base, TestPolicy(base).Type("snmp").Owner("b"),
         [](InstallOptionsImpl& o) { o.SetForceAll(true); }, 0, "enabled", "b"},
        {"force all skips every rule", TestPolicy(base).Owner("a").Version("2").Status("disabled").Category("x"),
         TestPolicy(base).Owner("b").Version("1").Category("z"),
         [](InstallOptionsImpl& o) {
             // Three rules would speak against this install: another owner (104), a version below
             // the installed one (105) and the kept status. SetForceAll overrides them, even with
             // the version check switched on.
             o.SetForceAll(true);
             o.SetCheckVersion(true);
         },
         0, "enabled", "b", {"z"}},
    };

    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.installed) Install(*c.installed);
        InstallOptionsImpl options = Quiet();
        c.options(options);
        const TestPolicy& p = c.incoming;
        if (c.error != 0) {
            // Taken after the installed policy is in place, so the comparison below shows that a
            // refusal changes neither that policy's files nor anything else in the listing.
            const auto before = Files(false);
            auto e = CatchAs<QxConf::PolicyException>([&] { Install(p, options); });
            ASSERT_TRUE(e);
            EXPECT_EQ(FirstNumber(*e), c.error) << e->what();
            EXPECT_EQ(Files(false), before);
            EXPECT_TRUE(IncomingNames().empty());
        } else {
            ASSERT_NO_THROW(Install(p, options));
            const QxConf::PolicyHeaderImpl* cached = Cached(p.id);
            ASSERT_NE(cached, nullptr);
            const auto file = QxConf::PolicyHeaderImpl::Read(QxMubIo::File_t(HeaderPath(p.type, p.id).string()));
            // The rules have to reach both the cached header and the one on disk, so each
            // expectation is checked against the two in turn.
            for (const QxConf::PolicyHeaderImpl* h : {cached, static_cast<const QxConf::PolicyHeaderImpl*>(file.Get())}) {
                EXPECT_EQ(h->GetStatus(), c.status);
                EXPECT_EQ(h->GetOwner().Str(), c.owner);
                EXPECT_EQ(Categories(*h), c.categories);
                EXPECT_EQ(Attributes(*h), c.attributes);
            }
            // When the type changes and no other policy of the old type is left, the old directory
            // has to go along with its files.
            if (c.installed && c.installed->type != p.type) {
                EXPECT_FALSE(fs::exists(PolicyDir() / c.installed->type)) << "the old type's directory stays";
            }
        }
        // Next case from an empty node.
        if (Cache().GetCount() > 0) Op().Remove("mgmt01", All(), Notify(false));
    }
}

TEST_F(InstallTaskTest, FoundByNameAndTypeReplacesThePolicyOfTheOtherId) {
    Install(TestPolicy().Id("old").Name("Disk").File("d-old", "1").File("shared", "old"));
    m_audit->Clear();
    // The id is new, but name and type match the installed policy, and that is enough to treat
    // this as its replacement.
    Install(TestPolicy().Id("new").Name("Disk").File("shared", "new"));

    EXPECT_FALSE(fs::exists(HeaderPath("logfile", "old")));
    EXPECT_TRUE(fs::exists(HeaderPath("logfile", "new")));
    // The new policy does not list this file, so it has to be deleted, while "shared" is in both
    // and gets the new content.
    EXPECT_FALSE(fs::exists(PolicyDir() / "logfile" / "d-old"));
    EXPECT_EQ(Slurp(PolicyDir() / "logfile" / "shared"), "new");
    EXPECT_EQ(Cached("old"), nullptr);
    ASSERT_NE(Cached("new"), nullptr);
    EXPECT_EQ(Cache().GetCount(), 1);
    const auto texts = m_audit->Texts();
    // The replacement is one event for the audit: there is no separate record for the old id that
    // disappears.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("new"), std::string::npos) << texts[0];
}

TEST_F(InstallTaskTest, ForceAllOverAnotherTypeDeletesTheOldFilesAndDirectory) {
    Install(TestPolicy().Id("p").Type("logfile").File("d1", "x"));
    InstallOptionsImpl force = Quiet();
    force.SetForceAll(true);
    Install(TestPolicy().Id("p").Type("snmp").File("d2", "y"), force);
    // "p" was the only policy of its type, so the directory is removed too, not just the header
    // and data file.
    EXPECT_FALSE(fs::exists(PolicyDir() / "logfile"));
    EXPECT_EQ(Slurp(PolicyDir() / "snmp" / "d2"), "y");
    EXPECT_EQ(Cached("p")->GetTypeName(), "snmp");

    // With another policy of the old type left, its directory stays.
    Install(TestPolicy().Id("q").Name("Q").Type("logfile").File("dq", "q"));
    Install(TestPolicy().Id("r").Name("R").Type("logfile").File("dr", "r"));
    // Here "r" still uses the directory, so only the header and data file of "q" may go.
    Install(TestPolicy().Id("q").Name("Q").Type("snmp").File("dq2", "q"), force);
    EXPECT_TRUE(fs::exists(PolicyDir() / "logfile" / "dr"));
    EXPECT_FALSE(fs::exists(PolicyDir() / "logfile" / "dq"));
    EXPECT_FALSE(fs::exists(HeaderPath("logfile", "q")));
}

TEST_F(InstallTaskTest, NoMultiplePolicies) {
    // The configured word is not the type itself: "settings" is limited because it occurs inside
    // "configsettings", whereas "other" does not.
    SetServerKey("NOMULTIPLEPOLICIES", "configsettings");
    Install(TestPolicy().Id("s1").Name("One").Type("settings").File("a", "1"));
    ExpectThrowsNumber<QxConf::NoMultiplePoliciesException>(
        [&] { Install(TestPolicy().Id("s2").Name("Two").Type("settings")); }, 678, "a substring limits the type");
    EXPECT_EQ(Cache().GetCount(), 1);
    EXPECT_TRUE(IncomingNames().empty());

    // Another policy of an unlimited type is not refused.
    EXPECT_NO_THROW(Install(TestPolicy().Id("o1").Name("One").Type("other")));

    InstallOptionsImpl force;
    force.SetForceAll(true);
    // This holds back only what the install itself would send; the removal of "s1" that it
    // triggers still notifies.
    force.SetNotify(false);
    // Cleared so that the REMOVE_POLICY message found below can only stem from the forced install.
    m_control.Clear();
    Install(TestPolicy().Id("s2").Name("Two").Type("settings").File("b", "2"), force);
    // Force turns the refusal into a replacement: the limit of one policy per type still holds,
    // but now the newcomer stays.
    EXPECT_EQ(Cached("s1"), nullptr);
    ASSERT_NE(Cached("s2"), nullptr);
    EXPECT_FALSE(fs::exists(PolicyDir() / "settings" / "a"));
    EXPECT_EQ(Slurp(PolicyDir() / "settings" / "b"), "2");
    // The removal sent its own notifications at once.
    const auto sent = m_control.Texts();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "REMOVE_POLICY:settings=s1"), sent.end());
}

// --- Damaged arrays and names from outside ------------------------------------------------

TEST_F(InstallTaskTest, DamagedArraysAreError605AndWriteNothingOutsideIncoming) {
    const std::string xml = HeaderXml(TestPolicy().Id("m").File("d", ""));
    RawArray good;
    good.Int(2).Entry("m_header.xml", xml).Entry("d", "data");
    // Offset of the content length in the good array: 4 bytes of count, 4 of name length and 2 for
    // each of the 12 characters of the name, 32 in all. The cuts are placed from this, for
    // instance lengthAt + 4 + 10 = 46, ten bytes into the XML.
    const std::size_t lengthAt = 4 + 4 + 2 * std::string("m_header.xml").size();
    const struct {
        const char* what;
        QxMubArray::CharArray_t bytes;
    } cases[] = {
        {"../x name", RawArray().Int(2).Entry("m_header.xml", xml).Entry("../x", "evil").Get()},
        {"absolute name", RawArray().Int(1).Entry("/tmp/m_header.xml", xml).Get()},
        {"cut in the count", good.Prefix(3)},
        {"cut where the name is due", good.Prefix(4)},
        {"cut in the name", good.Prefix(10)},
        {"cut where the length is due", good.Prefix(lengthAt)},
        {"cut in the content", good.Prefix(lengthAt + 4 + 10)},
        {"cut before the data file", good.Prefix(lengthAt + 4 + xml.size())},
        {"cut in the data file", good.Prefix(good.Size() - 2)},
        {"negative length", RawArray().Int(1).Name("m_header.xml").Int(-1).Bytes(xml).Get()},
        {"count larger than the content", RawArray().Int(50).Entry("m_header.xml", xml).Get()},
        {"count 0", RawArray().Int(0).Entry("m_header.xml", xml).Get()},
        {"the same name twice", RawArray().Int(2).Entry("m_header.xml", xml).Entry("m_header.xml", "x").Get()},
    };
    // One snapshot serves all cases, because none of them may change the files.
    const auto before = Files(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_audit->Clear();
        auto e = CatchAs<QxConf::ConfException>([&] { Op().InstallTask("mgmt01", c.bytes, Quiet()); });
        ASSERT_TRUE(e);
        EXPECT_EQ(FirstNumber(*e), 605u) << e->what();
        // The failure must be the plain ConfException. An array that cannot be unpacked gives no
        // policy to blame, which is also why no audit record is expected.
        EXPECT_EQ(dynamic_cast<const QxConf::PolicyException*>(&*e), nullptr);
        EXPECT_TRUE(m_audit->Numbers().empty());
        EXPECT_EQ(Files(false), before);
        // Nothing that was unpacked stays behind to fill the disk.
        EXPECT_TRUE(IncomingNames().empty());
        // This is where "../x" would end up if the name were followed upwards out of the directory
        // it is unpacked into.
        EXPECT_FALSE(fs::exists(m_root / "x"));
        EXPECT_EQ(Cache().GetCount(), 0);
    }
    // The same array uncut is accepted, so the cut cases failed because of the cut and not because
    // of their content.
    EXPECT_NO_THROW(Op().InstallTask("mgmt01", good.Get(), Quiet()));
}

TEST_F(InstallTaskTest, ArraysAboveTheCapAreRefused) {
    // The 4000 bytes of data alone exceed this limit of 2000, whereas the second array, with one
    // byte of data, stays below it.
    SetServerKey(QxConf::PolicyArrayReader::kMaxSizeKey, "2000");
    ExpectThrowsNumber<QxConf::ConfException>(
        [&] { Install(TestPolicy().Id("big").File("d", std::string(4000, 'x'))); }, 605);
    EXPECT_NO_THROW(Install(TestPolicy().Id("small").File("d", "x")));
}

TEST_F(InstallTaskTest, NamesInTheHeaderThatWouldLeaveTheirDirectoryAreRefused) {
    const struct {
        const char* what;
        // HeaderFile gives the array entry an ordinary name, so that the unpacking succeeds and
        // the refusal has to come from the id inside the header.
        TestPolicy policy;
        // Kept apart from the files the header lists: the array carries "d" while the header says
        // "../d", so the name check on the array cannot be what refuses it.
        std::vector<std::pair<std::string, std::string>> carried;  // data files the array carries
    } cases[] = {
        {"container id with a separator", TestPolicy().Id("../../evil").HeaderFile("e_header.xml"), {}},
        {"container id with a blank", TestPolicy().Id("a b").HeaderFile("e_header.xml"), {}},
        {"type name with a separator", TestPolicy().Id("t").Type("../types"), {}},
        {"type name ..", TestPolicy().Id("t").Type(".."), {}},
        {"data file ../d", TestPolicy().Id("f").File("../d", "x"), {{"d", "x"}}},
        {"data file named like a header", TestPolicy().Id("f").File("g_header.xml", "x"), {{"g_header.xml", "x"}}},
        {"data file listed twice", TestPolicy().Id("f").File("d", "x").File("d", "x"), {{"d", "x"}}},
    };
    const auto before = Files(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_audit->Clear();
        RawArray array;
        // The count covers the header and the data files, so a case without data files has a count
        // of 1.
        array.Int(static_cast<std::int32_t>(1 + c.carried.size())).Entry(c.policy.HeaderName(), HeaderXml(c.policy));
        for (const auto& [name, content] : c.carried) array.Entry(name, content);
        // The number is 605 as for damaged arrays, but the type is PolicyException, because the
        // header has been read by now.
        auto e = CatchAs<QxConf::PolicyException>([&] { Op().InstallTask("mgmt01", array.Get(), Quiet()); });
        ASSERT_TRUE(e);
        EXPECT_EQ(FirstNumber(*e), 605u) << e->what();
        EXPECT_EQ(Files(false), before);
        EXPECT_TRUE(IncomingNames().empty());
        // For the same reason the failure is audited here, unlike that of an array that could not
        // be unpacked.
        EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{Audit::kInstallFailed});
    }
}

TEST_F(InstallTaskTest, DataFileTheArrayDidNotCarry) {
    // A file of that name already in the incoming directory does not count.
    fs::create_directories(IncomingDir());
    // If the install only looked whether "d2" exists in the incoming directory, this file would be
    // taken for the policy's own data. What counts is what the array itself delivered.
    Put(IncomingDir() / "d2", "left over");
    const TestPolicy p = TestPolicy().Id("c").File("d1", "x").File("d2", "y");
    const auto array = RawArray().Int(2).Entry(p.HeaderName(), HeaderXml(p)).Entry("d1", "x").Get();
    auto e = CatchAs<QxConf::PolicyFileException>([&] { Op().InstallTask("mgmt01", array, Quiet()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 107u);
    // Both files that were unpacked are cleaned up again, although the failure concerns a third
    // one.
    EXPECT_FALSE(fs::exists(IncomingDir() / "c_header.xml"));
    EXPECT_FALSE(fs::exists(IncomingDir() / "d1"));
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{Audit::kInstallFailed});
    const auto texts = m_audit->Texts();
    // The audit record names the policy, which is possible because its header arrived and could be
    // read.
    EXPECT_NE(texts[0].find("Disk"), std::string::npos) << texts[0];
    EXPECT_EQ(Cache().GetCount(), 0);
}

TEST_F(InstallTaskTest, ArrayWithTheHeaderOnlyInstallsAPolicyWithoutDataFiles) {
    const TestPolicy p = TestPolicy().Id("solo");
    // A count of 1 is the smallest that works, since the header is always needed; a count of 0 is
    // among the damaged arrays above.
    Op().InstallTask("mgmt01", RawArray().Int(1).Entry(p.HeaderName(), HeaderXml(p)).Get(), Quiet());
    ASSERT_NE(Cached("solo"), nullptr);
    EXPECT_EQ(Cached("solo")->GetDataFileCount(), 0);
}

TEST_F(InstallTaskTest, ADataFileOfAnotherPolicyOfTheTypeIsRefused) {
    Install(TestPolicy().Id("owner").Name("Owner").File("common.cfg", "mine"));
    const auto before = Files(false);
    // Policies of one type share a directory, so a file name can belong to just one of them.
    // Without the refusal the second install would overwrite the data of the first.
    ExpectThrowsNumber<QxConf::PolicyFileException>(
        [&] { Install(TestPolicy().Id("thief").Name("Thief").File("common.cfg", "yours")); }, 108);
    EXPECT_EQ(Files(false), before);
    // Another type has its own directory.
    EXPECT_NO_THROW(Install(TestPolicy().Id("other").Name("Other").Type("snmp").File("common.cfg", "ok")));
}

// --- A failed update keeps the installed policy ------------------------------------------

TEST_F(InstallTaskTest, FailedUpdateKeepsTheInstalledPolicyWhole) {
    const TestPolicy installed = TestPolicy().Id("keep").Owner("ops").Category("c1").File("d1", "one").File("d2", "two");
    Install(installed);
    // Owns "n.cfg", which one of the updates below tries to bring along as its own.
    Install(TestPolicy().Id("neighbour").Name("N").File("n.cfg", "n"));

    // The updates list other data files than the installed policy, whose
    // files would go first if the update were not checked first.
    const TestPolicy update = TestPolicy().Id("keep").Owner("ops").File("n1", "new").File("n2", "new");
    // Two data files, one signature: the header cannot be rewritten.
    std::string oneSignature = HeaderXml(update);
    const std::string signature = "<signature></signature>";
    // Guards the next line: erase with npos as its position would throw instead of producing the
    // header wanted here. Only the first match is removed, leaving one signature for two data
    // files.
    ASSERT_NE(oneSignature.find(signature), std::string::npos);
    oneSignature.erase(oneSignature.find(signature), signature.size());

    const struct {
        const char* what;
        QxMubArray::CharArray_t array;
    } cases[] = {
        {"missing data file", RawArray().Int(2).Entry("keep_header.xml", HeaderXml(update)).Entry("n1", "new").Get()},
        {"fewer signatures than data files",
         RawArray().Int(3).Entry("keep_header.xml", oneSignature).Entry("n1", "new").Entry("n2", "new").Get()},
        {"owner error", ArrayFor(TestPolicy(update).Owner("intruder"))},
        {"a data file of the neighbour", ArrayFor(TestPolicy(update).File("n.cfg", "stolen"))},
        {"damaged array", RawArray().Int(3).Entry("keep_header.xml", HeaderXml(update)).Entry("n1", "x").Get()},
    };
    const auto before = Files(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One type covers all the cases, since the policy exceptions derive from ConfException;
        // which message each one carries is not the point here.
        EXPECT_THROW(Op().InstallTask("mgmt01", c.array, Quiet()), QxConf::ConfException);
        EXPECT_EQ(Files(false), before);
        // Fetched anew in each pass, so that the check sees what the cache holds after this
        // failure and not an earlier pointer.
        const QxConf::PolicyHeaderImpl* cached = Cached("keep");
        ASSERT_NE(cached, nullptr);
        // The rejected updates list data files and owners of their own, so the old count and the
        // old owner together show that the cached header was not swapped before the failure.
        EXPECT_EQ(cached->GetDataFileCount(), 2);
        EXPECT_EQ(cached->GetOwner(), "ops");
    }

    // Options whose category the XML writer cannot carry fail in the rewrite.
    InstallOptionsImpl bad = Quiet();
    // Needed to get as far as the failure: without it the installed "c1" would be kept, the added
    // category ignored, and the character 0x07, which XML 1.0 does not allow, would never reach
    // the writer.
    bad.SetForceCat(true);
    bad.SetAddCategory("bell\x07");
    EXPECT_ANY_THROW(Install(update, bad));
    EXPECT_EQ(Files(false), before);
    // The cache has to keep the old categories too, so it may only change once the rewritten
    // header has succeeded.
    EXPECT_EQ(Categories(*Cached("keep")), std::vector<std::string>{"c1"});
}

// A policy signed by a management tool: the install rewrites its header
// file, and the node must still hand out the data as verified.
TEST_F(InstallTaskTest, SignedPolicyStillVerifiesOnTheNode) {
    QxTest::TestPki pki(m_root.Path());
    pki.MakeStandard();
    Put(m_root / "conf" / "authorization.ini", "[conf]\nsigner01 = sign\n");
    QxConf::Authorization authorization(m_root / "conf" / "authorization.ini");
    // Hands out a pointer to a local object, so the previous one has to be put back at the end of
    // the test, before authorization is destroyed.
    QxConf::Authorization* previous = QxConf::Authorization::SetReplacement(&authorization);

    const TestPolicy p = TestPolicy().Id("signed").Owner("ops").File("d1", "first").File("d2", "second");
    // The policy is written to a directory of its own and signed there, before the array is built
    // from it; packing it first would carry an unsigned header.
    const QxMubIo::File_t header = WritePolicy(m_root / "signing", p);
    QxConf::PolicyHeader::SignData(header, QxMubArray::CharArray_t(QxTest::TestPki::kSigner));
    InstallOptionsImpl options = Quiet();
    // The added category makes the header on the node differ from the one that was signed, so the
    // check below cannot succeed merely because the file was copied unchanged.
    options.SetAddCategory("added");
    Op().InstallTask("mgmt01", ArrayOf(header), options);

    const QxConf::PolicyHeader cached(Cached("signed"));
    QxMubArray::CharArray_t data;
    // Indexes start at 0, so 1 is "d2" with the content "second". It goes through the cached
    // header, the way the node hands out data.
    EXPECT_NO_THROW(cached.GetData(1, data));
    EXPECT_EQ(data.ToStdString(), "second");
    const auto file = QxConf::PolicyHeaderImpl::Read(QxMubIo::File_t(HeaderPath("logfile", "signed").string()));
    // One signature for each data file has to survive the rewrite, and the certificate below must
    // be the same on disk and in the cache.
    EXPECT_EQ(file->GetSignatureCount(), 2);
    EXPECT_EQ(file->GetCertificateText(), Cached("signed")->GetCertificateText());
    QxConf::Authorization::SetReplacement(previous);
}

TEST_F(InstallTaskTest, WithoutNotifyTheFirstPolicyEntryWaitsForTheNextSend) {
    Install(TestPolicy().Id("w").Type("wait"));
    EXPECT_TRUE(m_control.Texts().empty());
    // Nothing was sent, but the entry is in the store under type and id. Switching notification
    // off delays a message and does not lose it.
    EXPECT_TRUE(Store().IsQueued(QxConf::NotifyStore::kCheck, "wait", "w"));
    // The FIRST_POLICY entry was queued as well, so the later send delivers both in the same order
    // as an install that notifies at once.
    Op().SendNotify("mgmt01");
    EXPECT_EQ(m_control.Texts(), (std::vector<std::string>{"FIRST_POLICY:wait=", "CHECK_POLICY:wait=w"}));
}

}  // namespace
