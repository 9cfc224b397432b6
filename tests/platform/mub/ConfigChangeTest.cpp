/*
 * Exercises how changes of the settings reach registered handlers. Tests change settings through
 * ConfigUpdate_t or by writing the files directly, and the store calls Update on a thread of its
 * own. A handler is therefore registered before the change it is to see, and the test then waits
 * for the delivery. That something was not delivered is shown with a later event or a second
 * handler that is told afterwards. Other handlers block, throw or unregister themselves to test a
 * delivery in progress.
 */
#include "ConfigTestDir.h"

#include <QxMub/ChangedConfiguration_t.h>
#include <QxMub/ConfigChangeHandler_i.h>
#include <QxMub/ConfigNamespace_t.h>
#include <QxMub/ConfigUpdate_t.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using QxMubConfig::ChangedConfiguration_t;
using QxMubConfig::ConfigNamespace_t;
using QxMubConfig::ConfigUpdate_t;
using QxMubConfig::Configuration_t;
using QxMubStr::String_t;
using namespace std::chrono_literals;

// Long enough for any machine to deliver an event; waits end as soon as it
// arrives.
constexpr auto kEventLimit = 20s;

// Keeps the deliveries in the order of their arrival. Update runs on the dispatching thread while
// the test thread waits and counts, so m_calls is touched only under m_mutex.
class Recorder : public QxMubConfig::ConfigChangeHandler_i {
public:
    void Update(const ChangedConfiguration_t& changed) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(changed);
        m_cv.notify_all();
    }

    // The n-th delivery (from 1), once it has arrived.
    ChangedConfiguration_t WaitForCall(std::size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is the number of calls, not the wakeup: a delivery that came before this
        // call counts at once, and a spurious wakeup goes back to waiting. n must be at least 1,
        // because n - 1 is used as the index.
        if (!m_cv.wait_for(lock, kEventLimit, [&] { return m_calls.size() >= n; }))
            throw std::runtime_error("no change delivered");
        // Returned by value: once the lock is released, another delivery may make the vector move
        // its elements.
        return m_calls[n - 1];
    }

    std::size_t Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<ChangedConfiguration_t> m_calls;
};

// Registered for the scope of a test.
class Registration {
public:
    // Keeps only a reference, so the handler has to be declared before its Registration; scope
    // exit then unregisters it before it is destroyed.
    Registration(const char* ns, QxMubConfig::ConfigChangeHandler_i& handler) : m_ns(String_t(ns)), m_handler(handler) {
        m_ns.Register(m_handler);
    }
    // Unregister waits for a delivery in progress, so no call can reach the handler after this.
    ~Registration() { m_ns.Unregister(m_handler); }

private:
    ConfigNamespace_t m_ns;
    QxMubConfig::ConfigChangeHandler_i& m_handler;
};

// A set makes the comparison independent of the order in which the keys are reported.
std::set<std::string> Keys(const ChangedConfiguration_t& changed) {
    std::set<std::string> keys;
    for (const auto& k : changed.GetChangedKeys()) keys.insert(k.Str());
    return keys;
}

void Set(const char* ns, std::initializer_list<std::pair<const char*, const char*>> values) {
    Configuration_t c{String_t(ns)};
    for (const auto& [k, v] : values) c.SetAttrValue(String_t(k), String_t(v));
    ConfigUpdate_t update{String_t("")};
    update.SetConfig(c);
    update.Apply();
}

using ConfigChange = ConfigTestDir;

TEST_F(ConfigChange, AHandlerIsToldWhichKeysAnUpdateChanged) {
    // Stored before the handler is registered, so these values are the state that the first
    // delivery is compared with and are not themselves delivered.
    Set("conf.core", {{"KEEP", "1"}, {"ALTER", "old"}, {"DROP", "x"}});
    Recorder recorder;
    Registration reg("conf.core", recorder);

    ConfigUpdate_t update{String_t("")};
    Configuration_t c{String_t("conf.core")};
    c.SetAttrValue(String_t("KEEP"), String_t("1"));   // same value: no change
    c.SetAttrValue(String_t("ALTER"), String_t("new"));
    c.SetAttrValue(String_t("ADDED"), String_t("yes"));
    update.SetConfig(c);
    // Part of the same Apply as the values above, so one delivery reports all three changed keys.
    update.ClearAttr(String_t("conf.core"), String_t("DROP"));
    update.Apply();

    const ChangedConfiguration_t changed = recorder.WaitForCall(1);
    EXPECT_EQ(Keys(changed), (std::set<std::string>{"ALTER", "ADDED", "DROP"}));
    EXPECT_TRUE(changed.HasChanged(String_t("DROP")));
    EXPECT_FALSE(changed.HasChanged(String_t("KEEP")));
    EXPECT_EQ(changed.GetNamespace(), String_t("conf.core"));
    EXPECT_EQ(changed.GetValue(String_t("ALTER")), String_t("new"));
    EXPECT_TRUE(changed.GetBool(String_t("ADDED")));
    // A dropped key counts as changed although it no longer has a value.
    EXPECT_TRUE(changed.GetValue(String_t("DROP")).IsNull());

    // The next delivery tells only what changed since this one.
    Set("conf.core", {{"KEEP", "2"}});
    EXPECT_EQ(Keys(recorder.WaitForCall(2)), (std::set<std::string>{"KEEP"}));
}

TEST_F(ConfigChange, OnlyHandlersOfTheChangedNamespaceAreTold) {
    Recorder core;
    Recorder server;
    Registration a("conf.core", core);
    Registration b("conf.server", server);
    Set("conf.core", {{"A", "1"}});
    Set("conf.server", {{"B", "1"}});
    // The update for conf.server is made last, so waiting for it first means that the earlier one
    // has been dispatched too.
    EXPECT_EQ(Keys(server.WaitForCall(1)), (std::set<std::string>{"B"}));
    EXPECT_EQ(Keys(core.WaitForCall(1)), (std::set<std::string>{"A"}));
    // Both updates were delivered by now (one dispatcher, in order), so a
    // stray call for the other namespace would have come first.
    EXPECT_EQ(core.Calls(), 1u);
}

TEST_F(ConfigChange, AChangeWrittenByAnotherProcessIsNoticed) {
    WriteFile("local_settings.ini", "[conf.server]\nAUDIT_LOGGING = false\nAUDIT_LOG_MODE = all\n");
    Recorder recorder;
    Registration reg("conf.server", recorder);

    // Written past ConfigUpdate_t, so the change can only be noticed from the file itself.
    WriteFile("local_settings.ini", "[conf.server]\nAUDIT_LOGGING = true\nAUDIT_LOG_MODE = all\n");
    ChangedConfiguration_t changed = recorder.WaitForCall(1);
    EXPECT_EQ(Keys(changed), (std::set<std::string>{"AUDIT_LOGGING"}));
    EXPECT_TRUE(changed.GetBool(String_t("AUDIT_LOGGING")));

    // A file that appears (the policy layer here) counts as well, and wins.
    WriteFile("policy_settings.ini", "[conf.server]\nAUDIT_LOG_MODE = failure\n");
    changed = recorder.WaitForCall(2);
    EXPECT_EQ(Keys(changed), (std::set<std::string>{"AUDIT_LOG_MODE"}));
    EXPECT_EQ(changed.GetValue(String_t("AUDIT_LOG_MODE")), String_t("failure"));
}

TEST_F(ConfigChange, PromotingNewPolicySettingsTellsWhichKeysChanged) {
    WriteFile("policy_settings.ini", "[conf.core]\nCACHE_CONFIGSETTINGS_POLICIES = false\nSAME = s\n");
    Recorder recorder;
    Registration reg("conf.core", recorder);

    WriteFile("new_policy_settings.ini", "[conf.core]\nCACHE_CONFIGSETTINGS_POLICIES = true\nSAME = s\n");
    // Has no steps of its own; Apply puts the waiting policy file in force. SAME has the value s
    // in both files and must therefore not be reported.
    ConfigUpdate_t{String_t("")}.Apply();
    const ChangedConfiguration_t changed = recorder.WaitForCall(1);
    EXPECT_EQ(Keys(changed), (std::set<std::string>{"CACHE_CONFIGSETTINGS_POLICIES"}));
    EXPECT_TRUE(changed.GetBool(String_t("CACHE_CONFIGSETTINGS_POLICIES")));
    EXPECT_FALSE(Exists("new_policy_settings.ini"));
}

// Blocks in Update until released, so a test can act while a delivery is
// in progress.
class Blocker : public QxMubConfig::ConfigChangeHandler_i {
public:
    // The wait gives up m_mutex while it blocks, which lets the test thread and the unregistering
    // thread set their flags in the meantime.
    void Update(const ChangedConfiguration_t&) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_entered;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_released; });
        // Taken after the release but still inside Update: true here would mean that Unregister
        // returned while the handler was running.
        m_unregisteredBeforeReturn = m_unregistered;
        ++m_left;
    }

    void WaitUntilEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        ASSERT_TRUE(m_cv.wait_for(lock, kEventLimit, [&] { return m_entered > 0; }));
    }
    // Waits a little for Unregister to return; it must not while Update runs.
    bool UnregisterReturnsWhileBlocked() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // wait_for returns the value of the condition, so false after the full 200 ms is the
        // expected result. A passing test spends that time here.
        return m_cv.wait_for(lock, 200ms, [&] { return m_unregistered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }
    void MarkUnregistered() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unregistered = true;
        m_cv.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_entered = 0;
    int m_left = 0;
    bool m_released = false;
    bool m_unregistered = false;
    bool m_unregisteredBeforeReturn = false;
};

TEST_F(ConfigChange, UnregisteringWaitsForADeliveryInProgress) {
    Blocker blocker;
    const ConfigNamespace_t ns(String_t("conf.core"));
    // Registered by hand, not through Registration, because the test has to call Unregister at a
    // chosen moment and on another thread.
    ns.Register(blocker);
    Set("conf.core", {{"A", "1"}});
    // Without this wait, Unregister could come before the delivery and return at once, and the
    // test would show nothing.
    blocker.WaitUntilEntered();

    // Needs a thread of its own: Unregister blocks until Update returns, and Update returns only
    // after Release, which this thread calls below.
    std::thread other([&] {
        ns.Unregister(blocker);
        blocker.MarkUnregistered();
    });
    EXPECT_FALSE(blocker.UnregisterReturnsWhileBlocked());
    blocker.Release();
    other.join();
    // Read without the lock: Unregister has returned and the thread is joined, so no Update is
    // running any more.
    EXPECT_FALSE(blocker.m_unregisteredBeforeReturn);
    EXPECT_EQ(blocker.m_left, 1);

    // Unregistered: later changes reach it no more. A second handler still
    // registered shows when the later change has been dispatched.
    Recorder witness;
    Registration reg("conf.core", witness);
    Set("conf.core", {{"A", "2"}});
    witness.WaitForCall(1);
    EXPECT_EQ(blocker.m_entered, 1);
}

class SelfRemover : public QxMubConfig::ConfigChangeHandler_i {
public:
    explicit SelfRemover(Recorder& done) : m_done(done) {}
    void Update(const ChangedConfiguration_t& changed) override {
        ConfigNamespace_t(String_t("conf.core")).Unregister(*this);  // must not wait for itself
        // A handler may read and write the store: it holds no lock here.
        ConfigNamespace_t(String_t("conf.core")).Open();
        // Comes last, so its arrival in the test shows that both Unregister and Open returned from
        // within a delivery.
        m_done.Update(changed);
    }

private:
    Recorder& m_done;
};

TEST_F(ConfigChange, AHandlerMayUnregisterItselfAndUseTheStore) {
    Recorder done;
    SelfRemover remover(done);
    ConfigNamespace_t(String_t("conf.core")).Register(remover);
    Set("conf.core", {{"A", "1"}});
    done.WaitForCall(1);
    ConfigNamespace_t(String_t("conf.core")).Unregister(remover);  // already gone: harmless
}

class Thrower : public QxMubConfig::ConfigChangeHandler_i {
public:
    void Update(const ChangedConfiguration_t&) override { throw std::runtime_error("handler failure"); }
};

TEST_F(ConfigChange, AFailingHandlerDoesNotStopTheDeliveries) {
    Thrower thrower;
    Recorder recorder;
    // Registered first and so told first: the recorder's first call shows that the exception did
    // not cut off the handlers after it, and its second call that the dispatching thread lived on.
    Registration a("conf.core", thrower);
    Registration b("conf.core", recorder);
    Set("conf.core", {{"A", "1"}});
    recorder.WaitForCall(1);
    Set("conf.core", {{"A", "2"}});
    EXPECT_EQ(recorder.WaitForCall(2).GetValue(String_t("A")), String_t("2"));
}

TEST_F(ConfigChange, RegisteringTwiceIsOneRegistration) {
    Recorder recorder;
    const ConfigNamespace_t ns(String_t("conf.core"));
    ns.Register(recorder);
    ns.Register(recorder);
    Recorder witness;
    Registration reg("conf.core", witness);  // registered last, so told last
    Set("conf.core", {{"A", "1"}});
    // The witness is told after the recorder, so a second call for a double registration would
    // already have been counted by now.
    witness.WaitForCall(1);
    EXPECT_EQ(recorder.Calls(), 1u);
    // One call is enough after two calls of Register, as they made one registration.
    ns.Unregister(recorder);
}

}  // namespace
