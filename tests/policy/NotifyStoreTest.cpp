/*
 * Checks how queued policy changes turn into messages. Changes enter a NotifyStore by kind, type
 * and id; a send empties the queues in the order check, enable, disable, remove and passes each
 * group to the control service as a trigger, or to the settings worker as a job when the type is
 * "configsettings". Both receivers are recorders here, so the tests compare exact texts and their
 * order. A failed check trigger does not stop the send but is raised at its end, while failures of
 * other triggers are not raised. The later tests also cover the settings behind a trigger, the
 * asynchronous flag and the core id.
 */
#include <QxConf/NotifyStore.h>

#include "ExpectMessage.h"
#include "RecordingControl.h"
#include "RecordingSettingsWorker.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <QxCtrl/ControlException.h>

#include <QxMub/ChangedConfiguration_t.h>
#include <QxMub/ConfigBase_t.h>
#include <QxMub/IllegalStateError_t.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using QxConf::NotifyStore;
using QxMubStr::String_t;
using QxTest::RecordingControl;
using QxTest::RecordingSettingsWorker;
using Job = RecordingSettingsWorker::Job;
using Texts = std::vector<std::string>;

// The recorders are members and the stores are locals of the test bodies, so a store is gone
// before the receivers it was given.
class NotifyStoreTest : public ::testing::Test {
protected:
    // Shipped defaults of the two namespaces the store reads.
    void Defaults(const std::string& ini) {
        // The directory is asked for on each call, when m_data has already set QX_DATA_DIR. It
        // need not exist yet, and create_directories accepts one that does.
        std::filesystem::path dir = QxMubConfig::ConfigBase_t::GetConfigDirectory().Str();
        std::filesystem::create_directories(dir);
        // Opening the stream truncates the file, so a second call replaces all sections and not
        // just those it names. The temporary stream is closed at the end of the statement, and the
        // text is on disk before the next line runs.
        std::ofstream(dir / "default_settings.ini") << ini;
    }

    QxTest::TempDir m_root;
    // Must stay below m_root, whose path it reads while the members are being built.
    QxTest::ScopedEnv m_data{"QX_DATA_DIR", m_root.Path().string()};
    RecordingControl m_control;
    RecordingSettingsWorker m_worker;
};

// One step of a sequence: a queued change, or a first/last policy entry.
struct Step {
    // The first four values, 1 to 4, go to Insert as they are and must match the numbers the store
    // accepts. kFirst and kLast come out as 5 and 6, which are no queue kinds.
    enum Kind { kCheck = 1, kEnable, kDisable, kRemove, kFirst, kLast } kind;
    const char* type;
    // Not used for first and last entries, which concern a whole type.
    const char* id;
};

// First and last entries are picked out before the general branch; passed on to Insert, kFirst
// would be the number 5, which the store refuses.
void Apply(NotifyStore& store, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (s.kind == Step::kFirst) store.AddFirstPolicy(s.type);
        else if (s.kind == Step::kLast) store.AddLastPolicy(s.type);
        else store.Insert(s.kind, s.type, s.id);
    }
}

// The short cases show which change wins when one id is queued twice. Check and remove replace
// whatever was queued before. Enable and disable replace each other but give way to a check or
// remove already there: check then disable still sends CHECK_POLICY, and remove then enable still
// sends REMOVE_POLICY. In no case is an id sent twice.
TEST_F(NotifyStoreTest, SendAllFollowsTheQueueRules) {
    using S = Step;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Each text is the event, a colon, the type, an equals sign and the ids parted by blanks.
        // Ids queued as c, a, b for "logfile" give "CHECK_POLICY:logfile=c a b", while the types
        // themselves are sorted, so logfile comes before snmp.
        Texts triggers;
        // The job number is not the queue kind: check is 1 in both, but enable, disable and remove
        // are kinds 2, 3 and 4 and jobs 3, 4 and 2. The jobs still come in queue order, which is
        // why the expected list reads 1, 3, 4, 2.
        std::vector<Job> jobs;
    } cases[] = {
        {"enable then disable", {{S::kEnable, "t", "a"}, {S::kDisable, "t", "a"}}, {"DISABLE_POLICY:t=a"}, {}},
        {"disable then enable", {{S::kDisable, "t", "a"}, {S::kEnable, "t", "a"}}, {"ENABLE_POLICY:t=a"}, {}},
        {"check then disable", {{S::kCheck, "t", "a"}, {S::kDisable, "t", "a"}}, {"CHECK_POLICY:t=a"}, {}},
        {"remove then enable", {{S::kRemove, "t", "a"}, {S::kEnable, "t", "a"}}, {"REMOVE_POLICY:t=a"}, {}},
        {"disable then remove", {{S::kDisable, "t", "a"}, {S::kRemove, "t", "a"}}, {"REMOVE_POLICY:t=a"}, {}},
        {"check then remove", {{S::kCheck, "t", "a"}, {S::kRemove, "t", "a"}}, {"REMOVE_POLICY:t=a"}, {}},
        {"remove then check", {{S::kRemove, "t", "a"}, {S::kCheck, "t", "a"}}, {"CHECK_POLICY:t=a"}, {}},
        {"two header changes", {{S::kCheck, "t", "a"}, {S::kCheck, "t", "a"}}, {"CHECK_POLICY:t=a"}, {}},
        {"ids per type in queue order, types in text order",
         {{S::kCheck, "snmp", "d"}, {S::kCheck, "logfile", "c"}, {S::kCheck, "logfile", "a"},
          {S::kCheck, "logfile", "b"}},
         {"CHECK_POLICY:logfile=c a b", "CHECK_POLICY:snmp=d"},
         {}},
        {"queues in order check, enable, disable, remove",
         {{S::kRemove, "t", "r"}, {S::kDisable, "t", "d"}, {S::kEnable, "t", "e"}, {S::kCheck, "t", "c"}},
         {"CHECK_POLICY:t=c", "ENABLE_POLICY:t=e", "DISABLE_POLICY:t=d", "REMOVE_POLICY:t=r"},
         {}},
        {"last policy of a type", {{S::kRemove, "snmp", "a"}, {S::kLast, "snmp", ""}},
         {"REMOVE_POLICY:snmp=a", "LAST_POLICY:snmp="}, {}},
        {"last policy removed, another of the type installed",
         {{S::kRemove, "t", "a"}, {S::kLast, "t", ""}, {S::kFirst, "t", ""}, {S::kCheck, "t", "b"}},
         {"FIRST_POLICY:t=", "CHECK_POLICY:t=b", "REMOVE_POLICY:t=a"},
         {}},
        {"first policy waits for a check of its type",
         {{S::kFirst, "t", ""}, {S::kCheck, "u", "b"}}, {"CHECK_POLICY:u=b"}, {}},
        {"settings policies go to the settings worker",
         {{S::kCheck, "configsettings", "a"}, {S::kCheck, "configsettings", "b"}, {S::kEnable, "configsettings", "c"},
          {S::kDisable, "configsettings", "d"}, {S::kRemove, "configsettings", "e"},
          {S::kFirst, "configsettings", ""}, {S::kLast, "configsettings", ""}},
         {},
         {{1, "a b"}, {3, "c"}, {4, "d"}, {2, "e"}}},
        {"type name compared exactly", {{S::kCheck, "ConfigSettings", "a"}}, {"CHECK_POLICY:ConfigSettings=a"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These hide the fixture's recorders, so each case begins with empty records.
        RecordingControl control;
        RecordingSettingsWorker worker;
        NotifyStore store(control, worker);
        // In the case with a last and then a first entry for "t", the first entry cancels the last
        // one. FIRST_POLICY then goes out just ahead of the check of "t", the removal of "a"
        // follows, and LAST_POLICY is not sent.
        Apply(store, c.steps);
        store.SendAll();
        EXPECT_EQ(control.Texts(), c.triggers);
        EXPECT_EQ(worker.Jobs(), c.jobs);
        // Everything sent is gone.
        store.SendAll();
        // The record must not have grown. This covers the first policy that is still waiting too:
        // a second send without a check of its type does not release it.
        EXPECT_EQ(control.Texts(), c.triggers);
    }
}

// Job 2 is the removal. The last-policy entry of a settings type adds neither a trigger nor a
// second job.
TEST_F(NotifyStoreTest, SettingsRemovalLeavesNoLastPolicyTrigger) {
    NotifyStore store(m_control, m_worker);
    store.AddRemoveNotification("configsettings", "x");
    store.AddLastPolicy("configsettings");
    store.SendAll();
    EXPECT_TRUE(m_control.Texts().empty());
    EXPECT_EQ(m_worker.Jobs(), (std::vector<Job>{{2, "x"}}));
}

// Adding "a" twice keeps one entry. Adding it as a last policy takes it out of the first list, so
// {a, b} and {} become {b} and {a}. The two remove calls then empty one list each.
TEST_F(NotifyStoreTest, FirstAndLastListsMoveTypesBetweenThem) {
    NotifyStore store(m_control, m_worker);
    store.AddFirstPolicy("a");
    store.AddFirstPolicy("a");
    store.AddFirstPolicy("b");
    store.AddLastPolicy("a");
    EXPECT_EQ(store.GetFirstPolicyTypes(), std::vector<String_t>{"b"});
    EXPECT_EQ(store.GetLastPolicyTypes(), std::vector<String_t>{"a"});
    store.RemoveLastPolicy("a");
    store.RemoveFirstPolicy("b");
    EXPECT_TRUE(store.GetFirstPolicyTypes().empty());
    EXPECT_TRUE(store.GetLastPolicyTypes().empty());
}

// Two triggers are made to fail, in two different ways. The removal between them must still go
// out, and the error list stays empty because it collects failures of check triggers only.
TEST_F(NotifyStoreTest, FailedTriggersOtherThanCheckAreOnlyTraced) {
    NotifyStore store(m_control, m_worker);
    m_control.Fail("ENABLE_POLICY:");
    m_control.Fail("LAST_POLICY:", RecordingControl::Failure::kEvent);
    store.AddEnableNotification("t", "a");
    store.AddRemoveNotification("t", "b");
    store.AddLastPolicy("t");
    EXPECT_NO_THROW(store.SendAll());
    EXPECT_EQ(m_control.Texts(), Texts{"REMOVE_POLICY:t=b"});
    EXPECT_TRUE(store.GetSendErrors().IsEmpty());
}

// The way in which the trigger fails picks the number of the detail: 95, 93 or 94. The outer
// message is 91 in all three cases.
TEST_F(NotifyStoreTest, FailedCheckTriggerRaisesAfterEverythingElseWasSent) {
    struct Case {
        RecordingControl::Failure kind;
        unsigned number;
    } cases[] = {
        {RecordingControl::Failure::kControl, 95},
        {RecordingControl::Failure::kTarget, 93},
        {RecordingControl::Failure::kEvent, 94},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        RecordingControl control;
        NotifyStore store(control, m_worker);
        // Only the snmp type fails. It sorts before "x", so the check of "x" in the expected texts
        // proves that the loop over the types goes on after a failure.
        control.Fail("CHECK_POLICY:snmp", c.kind);
        store.AddCheckNotification("snmp", "a");
        store.AddCheckNotification("x", "b");
        store.AddDisableNotification("t", "c");
        store.AddRemoveNotification("t", "d");
        auto e = CatchAs<QxCtrl::ControlException>([&] { store.SendAll(); });
        // Fatal, because the lines below dereference the result.
        ASSERT_TRUE(e);
        EXPECT_EQ(FirstNumber(*e), 91u);
        ASSERT_EQ(e->GetMessageList().Size(), 1u);
        auto details = e->GetMessageList()[0].GetDetails();
        ASSERT_EQ(details.Size(), 1u);
        EXPECT_EQ(details[0].GetNumber(), c.number);
        // The detail must name the event that failed, as the outer message number is the same for
        // every type.
        EXPECT_NE(details[0].GetText().Str().find("CHECK_POLICY:snmp"), std::string::npos);
        EXPECT_EQ(control.Texts(), (Texts{"CHECK_POLICY:x=b", "DISABLE_POLICY:t=c", "REMOVE_POLICY:t=d"}));
        // The queues were emptied all the same; the next send starts afresh.
        EXPECT_FALSE(store.IsQueued(NotifyStore::kCheck, "snmp", "a"));
        // The second send must neither raise the old error again nor leave it in the error list.
        EXPECT_NO_THROW(store.SendAll());
        EXPECT_TRUE(store.GetSendErrors().IsEmpty());
    }
}

// SendStatus handles the enable and disable queues alone. The check and the removal stay queued
// for a later SendAll.
TEST_F(NotifyStoreTest, SendStatusLeavesCheckAndRemoveQueued) {
    NotifyStore store(m_control, m_worker);
    store.AddCheckNotification("t", "a");
    store.AddRemoveNotification("t", "b");
    store.AddEnableNotification("t", "c");
    store.AddDisableNotification("u", "d");
    store.SendStatus();
    EXPECT_EQ(m_control.Texts(), (Texts{"ENABLE_POLICY:t=c", "DISABLE_POLICY:u=d"}));
    EXPECT_TRUE(store.IsQueued(NotifyStore::kCheck, "t", "a"));
    EXPECT_TRUE(store.IsQueued(NotifyStore::kRemove, "t", "b"));
    // Without this the enable and disable texts of the first send would still be in the record,
    // and the next comparison could not show that they are not sent again.
    m_control.Clear();
    store.SendAll();
    EXPECT_EQ(m_control.Texts(), (Texts{"CHECK_POLICY:t=a", "REMOVE_POLICY:t=b"}));
}

// 0 and 5 are the neighbours of the valid range 1 to 4. Insert refuses them with error 92, whereas
// IsQueued simply answers false for an unknown kind.
TEST_F(NotifyStoreTest, WrongNotificationTypeIsRefused) {
    NotifyStore store(m_control, m_worker);
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { store.Insert(5, "t", "a"); }, 92);
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { store.Insert(0, "t", "a"); }, 92);
    EXPECT_FALSE(store.IsQueued(5, "t", "a"));
    store.SendAll();
    EXPECT_TRUE(m_control.Texts().empty());
}

TEST_F(NotifyStoreTest, TriggersCarryTheCoreIdAndTheAsynchronousFlag) {
    // Written before the store is built, since the flag is expected to be set as soon as the store
    // exists.
    Defaults("[conf.core]\nASYNC_CONTROL_NOTIFY = true\n[sec.core]\nCORE_ID = node-7\n");
    NotifyStore store(m_control, m_worker);
    EXPECT_TRUE(store.GetConfigHandler().IsAsynchronous());
    store.AddCheckNotification("t", "a");
    store.AddEnableNotification("t", "b");
    store.SendAll();

    // A change of the key reaches the handler; other keys change nothing.
    auto& handler = const_cast<NotifyStore::ConfigHandler&>(store.GetConfigHandler());
    QxMubConfig::Configuration_t now("conf.core");
    now.SetAttrValue("ASYNC_CONTROL_NOTIFY", "false");
    now.SetAttrValue("OTHER", "true");
    // The configuration already holds "false" for the flag, but the list of changed keys names
    // only OTHER. The handler goes by that list, so the flag stays true until the second call
    // names its key.
    handler.Update(QxMubConfig::ChangedConfiguration_t(now, {"OTHER"}));
    EXPECT_TRUE(handler.IsAsynchronous());
    handler.Update(QxMubConfig::ChangedConfiguration_t(now, {"ASYNC_CONTROL_NOTIFY"}));
    EXPECT_FALSE(handler.IsAsynchronous());

    // The core id is read anew for every trigger.
    Defaults("[sec.core]\nCORE_ID = node-8\n");
    store.AddCheckNotification("t", "c");
    store.AddDisableNotification("t", "d");
    store.SendAll();

    auto triggers = m_control.Triggers();
    // The loop below indexes the expected table by the number of triggers, so a fifth trigger
    // would read past its end.
    ASSERT_EQ(triggers.size(), 4u);
    struct Expected {
        const char* event;
        bool async;
        const char* target;
    } expected[] = {
        {"CHECK_POLICY:t", true, "node-7"},
        {"ENABLE_POLICY:t", true, "node-7"},
        {"CHECK_POLICY:t", false, "node-8"},
        {"DISABLE_POLICY:t", true, "node-8"},
    };
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        EXPECT_EQ(triggers[i].event, expected[i].event) << i;
        EXPECT_EQ(triggers[i].async, expected[i].async) << i;
        EXPECT_EQ(triggers[i].target, expected[i].target) << i;
        EXPECT_EQ(triggers[i].component, "") << i;
    }
}

TEST_F(NotifyStoreTest, UnreadableCoreIdFailsOnlyTheTrigger) {
    NotifyStore store(m_control, m_worker);
    // A settings file that cannot be read: the trigger fails with error 95.
    Defaults("[sec.core\n");
    // The store was built before the broken file was written, so the error can only arise while
    // sending.
    store.AddCheckNotification("t", "a");
    store.AddEnableNotification("t", "b");
    auto e = CatchAs<QxCtrl::ControlException>([&] { store.SendAll(); });
    ASSERT_TRUE(e);
    // Both triggers fail on the unreadable core id, but only the check leaves an entry. The list
    // can still be read after the exception has been thrown.
    ASSERT_EQ(store.GetSendErrors().Size(), 1u);
    EXPECT_EQ(store.GetSendErrors()[0].GetNumber(), 95u);
    EXPECT_TRUE(m_control.Texts().empty());
}

}  // namespace
