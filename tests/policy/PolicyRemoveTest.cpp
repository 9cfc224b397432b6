// The removal of installed policies: files, cache, notifications, the
// last policy of a type, and the delete problems collected on the way.

#include <QxConf/ConfException.h>

#include "ExpectMessage.h"
#include "OperationFixture.h"

namespace {

using namespace OpsTest;

// The tests install policies, clear the recorders where the installation's own entries would
// disturb the check, then remove and compare the disk, the cache, the notify store, the audit
// records and the control texts. Problems with single files are collected and raised as one
// PolicyException, whose warning numbers tell which kind occurred.
class PolicyRemoveTest : public OperationTest {
protected:
    // Warning numbers carried by a removal's PolicyException.
    static std::vector<unsigned> Numbers(const QxConf::PolicyException& e) {
        std::vector<unsigned> numbers;
        for (const auto& m : e.GetMessageList()) numbers.push_back(m.GetNumber());
        return numbers;
    }
};

// Queueing and sending are separate steps: with notify off the removal only queues, and SendNotify
// delivers later. The message for the last policy of a type follows the removal and has nothing
// after the equals sign.
TEST_F(PolicyRemoveTest, TheLastPolicyOfATypeTakesItsDirectoryAndQueuesRemoveThenLast) {
    Install(TestPolicy().Id("only").Type("snmp").File("d1", "x"));
    // Sends what the installation queued. Otherwise SendNotify below would deliver those entries
    // along with the removal's.
    QxConf::PolicyOperationTestAccess::SendAllIgnoringControlFailure(Op());
    m_control.Clear();
    m_audit->Clear();

    Op().Remove("mgmt01", ById("only"), Notify(false));
    EXPECT_FALSE(fs::exists(PolicyDir() / "snmp"));
    EXPECT_EQ(Cache().GetCount(), 0);
    EXPECT_TRUE(Store().IsQueued(QxConf::NotifyStore::kRemove, "snmp", "only"));
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{Audit::kRemoveOk});
    EXPECT_TRUE(m_control.Texts().empty()) << "notify off sends nothing";

    Op().SendNotify("mgmt01");
    EXPECT_EQ(m_control.Texts(), (std::vector<std::string>{"REMOVE_POLICY:snmp=only", "LAST_POLICY:snmp="}));
}

// Both policies have the default type, which is stored under logfile. As b remains, the directory
// stays and no LAST_POLICY message is sent.
TEST_F(PolicyRemoveTest, OneOfTwoOfATypeLeavesTheDirectory) {
    Install(TestPolicy().Id("a").Name("A").File("da", "1"));
    Install(TestPolicy().Id("b").Name("B").File("db", "2"));
    QxConf::PolicyOperationTestAccess::SendAllIgnoringControlFailure(Op());
    m_control.Clear();

    Op().Remove("mgmt01", ById("a"), Notify(true));
    EXPECT_TRUE(fs::exists(PolicyDir() / "logfile" / "db"));
    EXPECT_FALSE(fs::exists(PolicyDir() / "logfile" / "da"));
    EXPECT_FALSE(fs::exists(HeaderPath("logfile", "a")));
    EXPECT_EQ(m_control.Texts(), std::vector<std::string>{"REMOVE_POLICY:logfile=a"});
}

// A missing data file does not stop the removal: the other file, the directory and the cache entry
// still go, and warning 112 is raised at the end.
TEST_F(PolicyRemoveTest, MissingDataFileIsReportedAfterTheRemoval) {
    Install(TestPolicy().Id("m").Type("snmp").File("gone", "x").File("here", "y"));
    fs::remove(PolicyDir() / "snmp" / "gone");
    m_audit->Clear();

    auto e = CatchAs<QxConf::PolicyException>([&] { Op().Remove("mgmt01", ById("m"), Notify(true)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(Numbers(*e), std::vector<unsigned>{112});
    EXPECT_EQ(Cache().GetCount(), 0);
    EXPECT_FALSE(fs::exists(PolicyDir() / "snmp"));
    // The failure record of the file, then the success of the policy.
    EXPECT_EQ(m_audit->Numbers(), (std::vector<unsigned>{Audit::kRemoveFailed, Audit::kRemoveOk}));
    // Sent before the problems were raised.
    const auto sent = m_control.Texts();
    // Searched for instead of compared as a whole list, because the recorder was not cleared after
    // the installation.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "REMOVE_POLICY:snmp=m"), sent.end());
}

// Unlike a missing data file, a missing header stops the policy from counting as removed: it stays
// in the cache and no removal is queued.
TEST_F(PolicyRemoveTest, MissingHeaderFileKeepsThePolicyCached) {
    Install(TestPolicy().Id("h").File("d", "x"));
    fs::remove(HeaderPath("logfile", "h"));
    auto e = CatchAs<QxConf::PolicyException>([&] { Op().Remove("mgmt01", ById("h"), Notify(false)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(Numbers(*e), std::vector<unsigned>{114});
    EXPECT_NE(std::string(e->what()).find("Cannot delete policy"), std::string::npos);
    EXPECT_NE(Cached("h"), nullptr);
    EXPECT_FALSE(Store().IsQueued(QxConf::NotifyStore::kRemove, "logfile", "h"));
}

// Three ways to select nothing, each with its own number: an empty cache gives 109, a type without
// policies 110 and an unknown id 63. The first two leave only the audit record of the request,
// with none for a policy.
TEST_F(PolicyRemoveTest, NothingInstalledOrSelected) {
    // Has to come before the Install below, since it needs an empty cache.
    ExpectThrowsNumber<QxConf::NoPoliciesInstalledError>([&] { Op().Remove("mgmt01", All(), Notify(false)); }, 109);
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{Audit::kRemoveRequestOk});

    Install(TestPolicy().Id("x"));
    m_audit->Clear();
    ExpectThrowsNumber<QxConf::PolicyNotFoundError>([&] { Op().Remove("mgmt01", ByType("none"), Notify(false)); },
                                                    110);
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{Audit::kRemoveRequestOk});

    // An id the cache lacks: the cache's own error, nothing deleted.
    const auto before = Files();
    ExpectThrowsNumber<QxConf::PolicyNotFoundError>([&] { Op().Remove("mgmt01", ById("nope"), Notify(false)); }, 63);
    EXPECT_EQ(Files(), before);
}

// The policy is the only one of its type, so both messages are due, and both are made to fail. The
// removal neither raises that nor keeps the policy cached.
TEST_F(PolicyRemoveTest, FailingControlServiceDoesNotFailTheRemoval) {
    Install(TestPolicy().Id("c"));
    m_control.Fail("REMOVE_POLICY:");
    m_control.Fail("LAST_POLICY:");
    EXPECT_NO_THROW(Op().Remove("mgmt01", ById("c"), Notify(true)));
    EXPECT_EQ(Cache().GetCount(), 0);
}

TEST_F(PolicyRemoveTest, DataFileNamesThatLeaveTheTypeDirectoryAreNotDeleted) {
    // A header file changed on disk after it was installed.
    Install(TestPolicy().Id("t").File("d", "x"));
    Put(m_root / "victim", "keep me");
    // Changes the name in the cached entry, which is where the removal takes it from; the
    // installed files stay as they were.
    Cached("t")->SetDataFile("../../../../victim");
    auto e = CatchAs<QxConf::PolicyException>([&] { Op().Remove("mgmt01", ById("t"), Notify(false)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(Numbers(*e), std::vector<unsigned>{111});
    // The refused name is reported as warning 111, and the file outside keeps its content.
    EXPECT_EQ(Slurp(m_root / "victim"), "keep me");
}

// Policies of type configsettings are passed on as jobs for the worker and not as control
// messages.
TEST_F(PolicyRemoveTest, SettingsPoliciesGoToTheSettingsWorker) {
    Install(TestPolicy().Id("cfg").Type("configsettings"));
    Op().Remove("mgmt01", ById("cfg"), Notify(true));
    const auto jobs = m_worker.Jobs();
    EXPECT_NE(std::find(jobs.begin(), jobs.end(), QxTest::RecordingSettingsWorker::Job{2, "cfg"}), jobs.end());
    // The recorder was not cleared, so this covers the texts of the installation as well as those
    // of the removal.
    for (const auto& text : m_control.Texts()) EXPECT_EQ(text.find("configsettings"), std::string::npos) << text;
}

}  // namespace
