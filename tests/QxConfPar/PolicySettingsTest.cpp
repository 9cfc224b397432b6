/*
 * Checks how the settings of installed policies are merged into one settings file, and when that
 * file must be left alone. Each test installs policy files in a data root of its own, drives
 * PolicySettings, and then reads the result from disk, the log or the trace. Start comes first: it
 * reads the policies and writes the first result, and the other operations are refused before it.
 * A new result is written to a second file, which either takes the place of the one in force or is
 * deleted when equal. The last test drives the same work through a PolicyWorker on its own thread.
 */
#include "ParTestSupport.h"
#include "SettingsPolicies.h"

#include "TraceCapture.h"

#include "QxConfPar/PolicySettings.h"
#include "QxConfPar/PolicySettingsJobs.h"
#include "QxConfPar/PolicyWorker.h"

#include <QxConf/ConfException.h>

#include <QxMub/ConfigReader_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/RuntimeException_t.h>
#include <QxMub/TraceObj_t.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace {

using QxConfPar::PolicySettings;
using QxMubStr::String_t;

// The first name is the file in force and the second the one an update writes beside it. After a
// finished update the second must be gone, whether it was promoted or found equal.
constexpr const char* kPolicy = "policy_settings.ini";
constexpr const char* kNew = "new_policy_settings.ini";

// Puts the lines under the one section that InForce looks in.
std::string Core(const std::string& lines) { return "[conf.core]\n" + lines; }

// Holds what the tests share. The policies are built from the data root's path, so m_root has to
// be declared before m_policies.
class PolicySettingsTest : public ::testing::Test {
protected:
    // A key of "conf.core" in the settings file in force; null when unset.
    String_t InForce(const std::string& key) const {
        // Parses the file on disk anew at each call, so a test sees what was written and not what
        // PolicySettings holds in memory. A missing section and a missing key both give null.
        QxMubConfig::ConfigGroup_t group;
        QxMubCfgFile::ConfigReader_t::LoadText(m_root.Read(kPolicy), group);
        QxMubConfig::Configuration_t core;
        if (!group.FindConfig(String_t("conf.core"), core)) return String_t();
        return core.GetValue(key);
    }
    std::vector<unsigned> Logged() { return m_log.Numbers(); }

    ParTest::DataRoot m_root;
    ParTest::SettingsPolicies m_policies{m_root.Root()};
    ParTest::RecordingLog m_log;
};

TEST_F(PolicySettingsTest, WithoutSettingsPoliciesStartWritesAnEmptySettingsFile) {
    PolicySettings settings;
    settings.Start();
    ASSERT_TRUE(m_root.Exists(kPolicy)) << "no settings file yet: the update promotes the new one";
    EXPECT_EQ(m_root.Read(kPolicy), "");
    EXPECT_FALSE(m_root.Exists(kNew));

    // A second object starts from the same state on disk, so its result equals the file in force
    // and there is nothing to promote.
    PolicySettings again;
    again.Start();
    EXPECT_FALSE(m_root.Exists(kNew)) << "equal: the new file is deleted again";
}

// Where policies set the same key, the one whose name sorts last wins; a key set by one enabled
// policy passes through. A and B give X from B and Y from A.
TEST_F(PolicySettingsTest, EnabledPoliciesMergeInNameOrder) {
    // Ids sort the other way round, so that only the names can give the order.
    m_policies.Install("id-1", "B", {{"b.ini", Core("X = from B\n")}});
    m_policies.Install("id-2", "A", {{"a.ini", Core("X = from A\nY = from A\n")}});
    m_policies.Install("id-3", "C", {{"c.ini", Core("X = from C\n")}}, false);

    PolicySettings settings;
    settings.Start();
    EXPECT_EQ(InForce("X"), String_t("from B")) << "B after A; C disabled";
    EXPECT_EQ(InForce("Y"), String_t("from A"));

    // Enabling uses the data read at the start; the file is not read again.
    m_policies.Tamper("c.ini", Core("X = changed on disk\n"));
    // The changed file on disk would fail its signature or give another X, so "from C" shows that
    // the data was kept from Start, even for a policy that was disabled then.
    settings.Enable("id-3");
    EXPECT_EQ(InForce("X"), String_t("from C"));

    // The argument is a list of ids separated by blanks. With C and B out, A alone decides X.
    settings.Disable("id-3 id-1");
    EXPECT_EQ(InForce("X"), String_t("from A"));
    EXPECT_TRUE(Logged().empty());
}

// The unit left out is the data file, not the policy: p2.ini still counts although p1.ini of the
// same policy fails. Start does not throw; the failure shows as one log entry.
TEST_F(PolicySettingsTest, ADataFileFailingItsSignatureIsLeftOutAndTheOthersCount) {
    m_policies.Install("id-1", "P", {{"p1.ini", Core("X = signed\n")}, {"p2.ini", Core("Y = signed\n")}});
    m_policies.Tamper("p1.ini", Core("X = forged\n"));

    PolicySettings settings;
    settings.Start();
    EXPECT_TRUE(InForce("X").IsNull());
    EXPECT_EQ(InForce("Y"), String_t("signed"));
    auto entries = m_log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message.GetNumber(), 207u);
    EXPECT_EQ(entries[0].option, 128u);
}

TEST_F(PolicySettingsTest, RemoveDropsEveryIdOfTheList) {
    m_policies.Install("id-a", "A", {{"a.ini", Core("A = 1\n")}});
    m_policies.Install("id-b", "B", {{"b.ini", Core("B = 1\n")}});
    m_policies.Install("id-c", "C", {{"c.ini", Core("C = 1\n")}});
    PolicySettings settings;
    settings.Start();

    settings.Remove("id-a id-b");
    EXPECT_TRUE(InForce("A").IsNull());
    EXPECT_TRUE(InForce("B").IsNull());
    EXPECT_EQ(InForce("C"), String_t("1"));

    // Nothing of them is left to come back with a later merge.
    settings.Enable("id-a id-b");
    // Enable raises nothing for ids that are no longer held, and their data does not return, so
    // Remove has to drop the data and not just mark it disabled.
    EXPECT_TRUE(InForce("A").IsNull());
    EXPECT_TRUE(InForce("B").IsNull());
}

// Install on an id already held replaces its data: the changed value of X and the added second
// file both have to show.
TEST_F(PolicySettingsTest, InstallReadsAHeldPolicyAnew) {
    m_policies.Install("id-a", "A", {{"a.ini", Core("X = 1\n")}});
    PolicySettings settings;
    settings.Start();

    m_policies.Install("id-a", "A", {{"a.ini", Core("X = 2\n")}, {"a2.ini", Core("Y = 2\n")}});
    settings.Install("id-a");
    EXPECT_EQ(InForce("X"), String_t("2"));
    EXPECT_EQ(InForce("Y"), String_t("2"));
}

// The name links the two ids: installing id-new under the name A pushes out what id-old held. Y
// was set by the old data alone, so it must disappear, not linger from the earlier merge.
TEST_F(PolicySettingsTest, APolicyInstalledAgainUnderANewIdKeepsItsPlaceInTheMerge) {
    m_policies.Install("id-old", "A", {{"old.ini", Core("X = old\nY = old\n")}});
    m_policies.Install("id-z", "Z", {{"z.ini", Core("Z = 1\n")}});
    PolicySettings settings;
    settings.Start();

    m_policies.Uninstall("id-old", {"old.ini"});
    m_policies.Install("id-new", "A", {{"new.ini", Core("X = new\n")}});
    settings.Install("id-new");
    EXPECT_EQ(InForce("X"), String_t("new"));
    EXPECT_TRUE(InForce("Y").IsNull()) << "the old id's data is gone";
    EXPECT_EQ(InForce("Z"), String_t("1"));

    // This must not touch id-new, though both ids carry the same policy name. A removal that went
    // by name would take X away here.
    settings.Remove("id-old");  // the remove of the old id may come later
    EXPECT_EQ(InForce("X"), String_t("new"));
}

TEST_F(PolicySettingsTest, EnableOfAnUnknownIdIsTracedAndStillRewritesTheSettings) {
    TraceCapture traces;
    QxMubTrc::TraceObj_t::Configure("conf.config=0x1f");
    m_policies.Install("id-a", "A", {{"a.ini", Core("X = 1\n")}});
    PolicySettings settings;
    settings.Start();
    // The hand edit makes the rewrite visible. Without it the file would read X = 1 whether or not
    // Enable had written anything.
    m_root.Write(kPolicy, Core("X = edited by hand\n"));

    settings.Enable("id-unknown");
    EXPECT_TRUE(traces.Contains("conf-203"));
    EXPECT_EQ(InForce("X"), String_t("1")) << "the settings were written and the update ran";
}

// The section header lacks its closing bracket. Unlike a bad signature, which leaves out one file,
// data that cannot be parsed ends the whole update: message 208 is both thrown and logged, and
// neither settings file is created.
TEST_F(PolicySettingsTest, SettingsDataThatCannotBeReadStopsTheWrite) {
    m_policies.Install("id-a", "A", {{"a.ini", "[conf.core\nX = 1\n"}});
    PolicySettings settings;
    try {
        settings.Start();
        FAIL() << "broken settings data";
    } catch (const QxMubMsg::RuntimeException_t& e) {
        EXPECT_EQ(e.GetMessageList()[0].GetNumber(), 208u);
    }
    EXPECT_FALSE(m_root.Exists(kPolicy));
    EXPECT_FALSE(m_root.Exists(kNew));
    EXPECT_EQ(Logged(), std::vector<unsigned>{208u});
}

// One unreadable header fails the whole start, even though id-a is in order. A result built from
// the remaining policies would silently lack id-b, so the file in force stays as it was.
TEST_F(PolicySettingsTest, AnUnreadableHeaderFileKeepsTheSettingsInForce) {
    m_policies.Install("id-a", "A", {{"a.ini", Core("X = 1\n")}});
    ParTest::SettingsPolicies::Put(m_policies.HeaderFile("id-b"), "<not a header");
    m_root.Write(kPolicy, Core("X = in force\n"));

    PolicySettings settings;
    try {
        settings.Start();
        FAIL() << "unreadable header file";
    } catch (const QxConf::PolicyFileException& e) {
        EXPECT_EQ(e.GetMessageList()[0].GetText(),
                  String_t("Could not initialize policy settings for policy type ('configsettings')."));
    }
    EXPECT_EQ(InForce("X"), String_t("in force"));
    EXPECT_FALSE(m_root.Exists(kNew));
}

TEST_F(PolicySettingsTest, OperationsBeforeStartAreRefused) {
    PolicySettings settings;
    const QxConf::PolicyHeader header;
    // Each name is also the expected argument of the error message, so it has to match the
    // method's name exactly.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"Install", [&] { settings.Install("id"); }},   {"Remove", [&] { settings.Remove("id"); }},
        {"Enable", [&] { settings.Enable("id"); }},     {"Disable", [&] { settings.Disable("id"); }},
        {"InitMaps", [&] { settings.InitMaps(); }},     {"DeleteId", [&] { settings.DeleteId("id"); }},
        {"LoadDataFile", [&] { settings.LoadDataFile(0, header); }},
    };
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        try {
            call();
            FAIL() << "accepted before Start";
        } catch (const QxMubMsg::IllegalStateError_t& e) {
            const QxMubMsg::Message_t& message = e.GetMessageList()[0];
            EXPECT_EQ(message.GetNumber(), 198u);
            ASSERT_EQ(message.GetArgs().size(), 1u);
            EXPECT_EQ(message.GetArgs()[0], String_t(name));
        }
    }
    // Checked after all the calls: a refused operation must not have written the settings file on
    // its way.
    EXPECT_FALSE(m_root.Exists(kPolicy));
}

// The process's worker as the policy operations drive it: the first build,
// then jobs that change the settings file.
TEST_F(PolicySettingsTest, TheWorkerKeepsTheSettingsFileInStepWithItsJobs) {
    // Counts finished passes. PassDone is called from the worker's thread while the test waits, so
    // the count is kept under the mutex.
    struct Passes : QxConfPar::PolicyWorker::Observer_i {
        void PassDone(const QxConfPar::PolicyWorker::Pass&) override {
            std::lock_guard<std::mutex> lock(mutex);
            ++count;
            cv.notify_all();
        }
        // n is the total since the start, not a number of further passes. A pass that ended before
        // the call counts, so none can be missed.
        void Wait(int n) {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return count >= n; }));
        }
        std::mutex mutex;
        std::condition_variable cv;
        int count = 0;
    } passes;
    // Set before the worker starts, so that it works with its cache from the first build on.
    ParTest::DataRoot::SetLocal("conf.core", "CACHE_CONFIGSETTINGS_POLICIES", "true");
    m_policies.Install("id-a", "A", {{"a.ini", Core("X = 1\n")}});
    QxConfPar::PolicyWorker worker(QxConfPar::NewPolicySettingsJobs(), QxMubConfig::ConfigNamespace_t("conf.core"));
    // The observer is set before Start; otherwise the first build could finish unseen and the
    // counts below would be one short.
    worker.SetObserver(&passes);
    worker.Start();
    passes.Wait(1);
    EXPECT_EQ(InForce("X"), String_t("1"));

    m_policies.Install("id-b", "B", {{"b.ini", Core("X = 2\n")}});
    worker.Insert(QxConfPar::PolicyWorker::kInstall, "id-b");
    worker.Insert(QxConfPar::PolicyWorker::kDisable, "id-a");
    // Three passes: the first build, the install of B and the disabling of A. B alone is left, so
    // X is 2.
    passes.Wait(3);
    EXPECT_EQ(InForce("X"), String_t("2"));

    m_policies.Uninstall("id-b", {"b.ini"});
    worker.Insert(QxConfPar::PolicyWorker::kRemove, "id-b");
    passes.Wait(4);
    // X is unset because A stays disabled: removing B must not bring back the value B had covered.
    EXPECT_TRUE(InForce("X").IsNull()) << "A is disabled, B removed";
    worker.Stop();
    EXPECT_TRUE(Logged().empty());
}

}  // namespace
