/*
 * Checks the worker thread that carries out policy jobs: their order, their failures, the start
 * and stop rules, and the choice between single jobs and full rebuilds. A fake settings object
 * writes each call it gets to a Journal, which is also the worker's observer, so one list shows
 * calls and the stop request in their true order. The tests queue jobs with Insert, wait for a
 * number of passes, and then compare the list. A pass is one round of the worker; it can hold no
 * call, one call, or a rebuild followed by a job.
 */
#include "ParTestSupport.h"

#include "QxConfPar/PolicyWorker.h"

#include <QxMub/ConfigNamespace_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/RuntimeException_t.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using QxConfPar::PolicyWorker;
using QxMubStr::String_t;
using namespace std::chrono_literals;

// Long enough for any machine; every wait ends as soon as its event comes.
constexpr auto kLimit = 20s;

// Everything the worker did, in order, and the events the test waits for.
class Journal : public PolicyWorker::Observer_i {
public:
    // Called from the worker's thread and from test threads. Each change notifies all waiters,
    // which then check their own condition again.
    void Add(const std::string& entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
        m_cv.notify_all();
    }
    // Returns a copy made under the lock, so the caller can compare it while the worker goes on
    // writing.
    std::vector<std::string> Entries() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }

    // Passes are kept apart from the entries because the two do not match one to one: a skipped
    // job makes a pass without an entry.
    void PassDone(const PolicyWorker::Pass& pass) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_passes.push_back(pass);
        m_cv.notify_all();
    }
    void CacheFlagChanged(bool cached) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_flags.push_back(cached);
        m_cv.notify_all();
    }
    // Goes into the same list as the settings calls, so a test can see which calls came before the
    // stop and which after.
    void StopRequested() override { Add("stop requested"); }

    // Waits until n passes (the first build counts as one) have been told.
    std::vector<PolicyWorker::Pass> WaitForPasses(std::size_t n) {
        // The condition looks at the total so far, so passes finished before the call count too.
        // The returned copy may hold more than n.
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, kLimit, [&] { return m_passes.size() >= n; }))
            throw std::runtime_error("the worker did not finish its passes");
        return m_passes;
    }
    // Looks at the latest flag told, not at any earlier one, and an empty list matches neither
    // value. A test must therefore wait for each switch before it makes the next.
    void WaitForFlag(bool cached) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, kLimit, [&] { return !m_flags.empty() && m_flags.back() == cached; }))
            throw std::runtime_error("the cache key change was not delivered");
    }
    // Searches the whole list, so an entry written before the call ends the wait at once.
    void WaitForEntry(const std::string& entry) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, kLimit, [&] {
                for (const auto& e : m_entries)
                    if (e == entry) return true;
                return false;
            }))
            throw std::runtime_error("no '" + entry + "'");
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_entries;
    std::vector<PolicyWorker::Pass> m_passes;
    std::vector<bool> m_flags;
};

// The worker's settings: writes each call to the journal; can fail a call
// or hold it until the test lets it go.
class FakeSettings : public PolicyWorker::Settings_i {
public:
    // Keeps a reference, so the journal has to outlive the worker that owns these settings.
    explicit FakeSettings(Journal& journal) : m_journal(journal) {}

    // The texts made here are what the tests compare and what FailOnce and Hold are matched
    // against: a call with ids reads "install a b", a rebuild just "rebuild".
    void Rebuild() override { Call("rebuild"); }
    void Install(const String_t& ids) override { Call("install " + ids.Str()); }
    void Remove(const String_t& ids) override { Call("remove " + ids.Str()); }
    void Enable(const String_t& ids) override { Call("enable " + ids.Str()); }
    void Disable(const String_t& ids) override { Call("disable " + ids.Str()); }

    // The next call named so raises a runtime exception (after journaling).
    void FailOnce(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fail.push_back(call);
    }
    // The call named so waits in the worker until Release.
    void Hold(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = call;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

private:
    // Runs on the worker's thread. The call is journaled first, so a call that then waits or
    // throws still shows. The journal's lock is taken inside this one, and the journal never calls
    // back here, so the two locks keep one order.
    void Call(const std::string& call) {
        m_journal.Add(call);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (call == m_hold) {
            m_journal.Add("holding " + call);
            // The wait gives up the mutex, which lets Release set the flag from the test's thread.
            // The flag stays set, so a Release that comes early is not lost.
            m_cv.wait(lock, [&] { return m_released; });
            m_journal.Add("finished " + call);
        }
        // Removes one matching entry and throws straight away, so the iterator is not used after
        // the erase and the same call succeeds the next time.
        for (auto it = m_fail.begin(); it != m_fail.end(); ++it) {
            if (*it != call) continue;
            m_fail.erase(it);
            // The text names the call, so a test can find this very failure again in the details
            // of the logged message.
            throw QxMubMsg::RuntimeException_t(QxMubMsg::CreateError_t(String_t("settings failed: " + call)));
        }
    }

    Journal& m_journal;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_fail;
    std::string m_hold;
    bool m_released = false;
};

// Members are destroyed in reverse order, so the worker goes before the journal and the log that
// its thread may still write to.
class PolicyWorkerTest : public ::testing::Test {
protected:
    // The cache key as the worker's thread will find it when it starts.
    void MakeWorker(bool cached) {
        ParTest::DataRoot::SetLocal("conf.core", "CACHE_CONFIGSETTINGS_POLICIES", cached ? "true" : "false");
        auto settings = std::make_unique<FakeSettings>(m_journal);
        // The worker takes ownership in the next step. This plain pointer stays usable for Hold,
        // Release and FailOnce as long as m_worker lives.
        m_settings = settings.get();
        m_worker = std::make_unique<PolicyWorker>(std::move(settings), QxMubConfig::ConfigNamespace_t("conf.core"));
        // Set before any test calls Start, so that the first build is counted as a pass.
        m_worker->SetObserver(&m_journal);
    }

    ParTest::DataRoot m_root;
    ParTest::RecordingLog m_log;
    Journal m_journal;
    FakeSettings* m_settings = nullptr;
    std::unique_ptr<PolicyWorker> m_worker;
};

// Six jobs and the first build make seven passes. The unknown code 7 uses up a pass but makes no
// settings call, so the journal holds six calls and then the stop.
TEST_F(PolicyWorkerTest, WithTheCacheOnJobsAreAppliedInQueueOrder) {
    MakeWorker(true);
    m_worker->Start();
    m_worker->Insert(PolicyWorker::kInstall, "a b");
    m_worker->Insert(PolicyWorker::kRemove, "c");
    m_worker->Insert(PolicyWorker::kEnable, "d");
    m_worker->Insert(PolicyWorker::kDisable, "e");
    m_worker->Insert(7, "f");  // not a job: skipped
    m_worker->Insert(PolicyWorker::kInstall, "g");
    auto passes = m_journal.WaitForPasses(7);
    m_worker->Stop();

    EXPECT_EQ(m_journal.Entries(), (std::vector<std::string>{"rebuild", "install a b", "remove c", "enable d",
                                                             "disable e", "install g", "stop requested"}))
        << "the first build, then each job once in the order queued";
}

// Three inserts and the first build give four passes and four rebuilds. The job's code and ids do
// not matter here: even the unknown code 9 causes a rebuild.
TEST_F(PolicyWorkerTest, WithTheCacheOffEveryWakeUpRebuildsAndIgnoresTheJob) {
    MakeWorker(false);
    m_worker->Start();
    m_worker->Insert(PolicyWorker::kInstall, "a");
    m_worker->Insert(PolicyWorker::kRemove, "b");
    m_worker->Insert(9, "c");
    auto passes = m_journal.WaitForPasses(4);
    m_worker->Stop();

    EXPECT_EQ(m_journal.Entries(), (std::vector<std::string>{"rebuild", "rebuild", "rebuild", "rebuild",
                                                             "stop requested"}));
    for (const auto& pass : passes) EXPECT_FALSE(pass.cached);
}

// A job inserted outside the running time is dropped without an error, and not kept for later:
// "early" does not appear after Start. The first build and "inside" make the two passes waited
// for.
TEST_F(PolicyWorkerTest, JobsBeforeStartAndAfterStopAreDropped) {
    MakeWorker(true);
    m_worker->Insert(PolicyWorker::kInstall, "early");
    m_worker->Start();
    m_worker->Insert(PolicyWorker::kInstall, "inside");
    m_journal.WaitForPasses(2);
    m_worker->Stop();
    m_worker->Insert(PolicyWorker::kInstall, "late");

    EXPECT_EQ(m_journal.Entries(), (std::vector<std::string>{"rebuild", "install inside", "stop requested"}));
}

// Stop before Start raises 196, and Start on a running or a stopped worker raises 195. Stop may be
// repeated, but a worker cannot be started a second time.
TEST_F(PolicyWorkerTest, StartAndStopRefuseTheWrongState) {
    MakeWorker(true);
    try {
        m_worker->Stop();
        FAIL() << "Stop before Start";
    } catch (const QxMubMsg::IllegalStateError_t& e) {
        EXPECT_EQ(e.GetMessageList()[0].GetNumber(), 196u);
    }
    m_worker->Start();
    try {
        m_worker->Start();
        FAIL() << "second Start";
    } catch (const QxMubMsg::IllegalStateError_t& e) {
        EXPECT_EQ(e.GetMessageList()[0].GetNumber(), 195u);
    }
    m_worker->Stop();
    EXPECT_NO_THROW(m_worker->Stop()) << "a second Stop only waits again";
    try {
        m_worker->Start();
        FAIL() << "a stopped worker stays stopped";
    } catch (const QxMubMsg::IllegalStateError_t& e) {
        EXPECT_EQ(e.GetMessageList()[0].GetNumber(), 195u);
    }
}

TEST_F(PolicyWorkerTest, StopReturnsAfterTheJobInProgressAndLeavesQueuedJobsUndone) {
    MakeWorker(true);
    m_settings->Hold("install slow");
    m_worker->Start();
    m_worker->Insert(PolicyWorker::kInstall, "slow");
    m_worker->Insert(PolicyWorker::kInstall, "queued");
    // Makes sure the worker is inside the slow job before the stop is asked for. Otherwise Stop
    // could win the race and the job might never begin.
    m_journal.WaitForEntry("holding install slow");

    // Stop blocks until the job in progress has ended, so it needs a thread of its own while this
    // one still has to release the job.
    std::thread stopper([&] {
        m_worker->Stop();
        m_journal.Add("stop returned");
    });
    // The release must come after the stop request. The other way round, the worker could finish
    // "slow" and take "queued" before it heard of the stop.
    m_journal.WaitForEntry("stop requested");
    m_settings->Release();
    // After the join "stop returned" is in the journal, so the whole list can be compared.
    stopper.join();

    EXPECT_EQ(m_journal.Entries(),
              (std::vector<std::string>{"rebuild", "install slow", "holding install slow", "stop requested",
                                        "finished install slow", "stop returned"}));
}

TEST_F(PolicyWorkerTest, AFailedJobIsLoggedAndTheNextJobStillRuns) {
    MakeWorker(true);
    m_settings->FailOnce("install bad");
    m_worker->Start();
    m_worker->Insert(PolicyWorker::kInstall, "bad");
    m_worker->Insert(PolicyWorker::kInstall, "good");
    auto passes = m_journal.WaitForPasses(3);
    m_worker->Stop();

    // Index 0 is the first build, 1 the bad job and 2 the good one. A failed job still ends its
    // pass, or the wait for three would time out.
    EXPECT_TRUE(passes[1].failed);
    EXPECT_FALSE(passes[2].failed);
    EXPECT_EQ(m_journal.Entries(),
              (std::vector<std::string>{"rebuild", "install bad", "install good", "stop requested"}));
    auto entries = m_log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message.GetNumber(), 197u);
    EXPECT_EQ(entries[0].option, 128u);
    EXPECT_EQ(entries[0].message.GetText(), String_t("Policy thread for 'configsettings' policy type generated errors."));
    // The logged message is the worker's general one; the exception's own text has to hang below
    // it as a detail.
    ASSERT_TRUE(entries[0].message.HasDetails());
    EXPECT_EQ(entries[0].message.GetDetails()[0].GetText(), String_t("settings failed: install bad"));
}

// The repeat belongs to the next job's pass: two passes give three entries, the failed rebuild,
// the second rebuild and the job. Remove is included here, as there is no earlier build it could
// work on.
TEST_F(PolicyWorkerTest, AFailedFirstBuildIsRepeatedBeforeTheNextJob) {
    struct Case {
        PolicyWorker::JobCode job;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {PolicyWorker::kInstall, {"rebuild", "rebuild", "install x"}},
        {PolicyWorker::kRemove, {"rebuild", "rebuild", "remove x"}},
        {PolicyWorker::kEnable, {"rebuild", "rebuild", "enable x"}},
        {PolicyWorker::kDisable, {"rebuild", "rebuild", "disable x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        // Each case has its own journal, declared before the worker, so entries do not mix and the
        // journal is still there when the worker is destroyed.
        Journal journal;
        auto settings = std::make_unique<FakeSettings>(journal);
        settings->FailOnce("rebuild");
        ParTest::DataRoot::SetLocal("conf.core", "CACHE_CONFIGSETTINGS_POLICIES", "true");
        PolicyWorker worker(std::move(settings), QxMubConfig::ConfigNamespace_t("conf.core"));
        worker.SetObserver(&journal);
        worker.Start();
        worker.Insert(c.job, "x");
        auto passes = journal.WaitForPasses(2);
        EXPECT_TRUE(passes[0].failed);
        EXPECT_FALSE(passes[1].failed);
        // Compared before Stop, so the expected lists have no "stop requested" at the end.
        EXPECT_EQ(journal.Entries(), c.expected);
        worker.Stop();
    }
}

// Six passes: the first build, install a, a rebuild for b with the key off, remove c, a rebuild
// together with disable d, and enable e. Changes made while the key was off are not in the cache,
// so it has to be rebuilt before a job relies on it.
TEST_F(PolicyWorkerTest, SwitchingTheCacheKeyOffAndOnRebuildsBeforeTheNextChangingJob) {
    MakeWorker(true);
    m_worker->Start();
    m_worker->Insert(PolicyWorker::kInstall, "a");
    m_journal.WaitForPasses(2);

    ParTest::DataRoot::SetLocal("conf.core", "CACHE_CONFIGSETTINGS_POLICIES", "false");
    // The change of the key reaches the worker on its own time. Without this wait job b could
    // still be handled with the key on, and the expected list would not hold.
    m_journal.WaitForFlag(false);
    m_worker->Insert(PolicyWorker::kEnable, "b");  // key off: a rebuild, the job unused
    m_journal.WaitForPasses(3);

    ParTest::DataRoot::SetLocal("conf.core", "CACHE_CONFIGSETTINGS_POLICIES", "true");
    m_journal.WaitForFlag(true);
    m_worker->Insert(PolicyWorker::kRemove, "c");   // a stale cache loses nothing by a remove
    m_worker->Insert(PolicyWorker::kDisable, "d");  // rebuilt first, once
    m_worker->Insert(PolicyWorker::kEnable, "e");
    auto passes = m_journal.WaitForPasses(6);
    m_worker->Stop();

    EXPECT_EQ(m_journal.Entries(), (std::vector<std::string>{"rebuild", "install a", "rebuild", "remove c", "rebuild",
                                                             "disable d", "enable e", "stop requested"}));
    // Index 1 is install a, 2 the rebuild with the key off and 3 remove c, which counts as cached
    // although no rebuild has taken place since the key came back.
    EXPECT_TRUE(passes[1].cached);
    EXPECT_FALSE(passes[2].cached);
    EXPECT_TRUE(passes[3].cached);
}

// The shared worker is not started by asking for it: Stop is refused just as on any worker before
// its Start. The test leaves it in that state, since a stopped worker could not be started again
// in this process.
TEST(PolicyWorkerInstanceTest, TheProcessWorkerIsOneAndNotStarted) {
    PolicyWorker* worker = PolicyWorker::GetInstance();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(PolicyWorker::GetInstance(), worker);
    EXPECT_THROW(worker->Stop(), QxMubMsg::IllegalStateError_t);
}

}  // namespace
