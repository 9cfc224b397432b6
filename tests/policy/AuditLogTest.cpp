/*
 * Checks AuditLog from both ends: the settings that switch it on and choose its mode, and the
 * records that reach the log object it owns. Settings() writes the keys to default_settings.ini
 * first, because the audit log reads them when it is created; Make() then builds it around a
 * RecordingLog, whose numbers and texts the test reads back through m_log. Two tests use a real
 * Log_t instead and read the lines of its file. Later changes of the keys arrive through the
 * change handler, called directly or by way of a ConfigUpdate_t.
 */
#include <QxConf/AuditLog.h>

#include "ScopedEnv.h"
#include "TempDir.h"

#include <QxMub/ConfigBase_t.h>
#include <QxMub/ConfigNamespace_t.h>
#include <QxMub/ConfigUpdate_t.h>
#include <QxMub/Configuration_t.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using QxConf::AuditLog;
using QxMubStr::String_t;

// Keeps what the audit log writes instead of writing a file.
class RecordingLog : public QxMubLog::Log_t {
public:
    // With false the object only reports itself as undefined; Write still stores what it is given,
    // so a record that gets through is visible to the test.
    explicit RecordingLog(bool defined = true) : m_defined(defined) {}
    bool IsDefined() const override { return m_defined; }
    void Write(const QxMubMsg::MessageList_t& messages, unsigned) override {
        // Write and Records share this mutex, so a reader copies the vector before or after a
        // batch and not while it grows.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& m : messages) m_records.push_back(m);
    }
    std::vector<QxMubMsg::Message_t> Records() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records;
    }
    std::vector<unsigned> Numbers() {
        std::vector<unsigned> numbers;
        // Goes through Records(), which locks by itself. Holding m_mutex here as well would
        // deadlock, since std::mutex is not recursive.
        for (const auto& m : Records()) numbers.push_back(m.GetNumber());
        return numbers;
    }

private:
    bool m_defined;
    std::mutex m_mutex;
    std::vector<QxMubMsg::Message_t> m_records;
};

class AuditLogTest : public ::testing::Test {
protected:
    // The keys as shipped defaults, written before any audit log reads them.
    void Settings(std::optional<std::string> logging, std::optional<std::string> mode) {
        std::filesystem::path dir = QxMubConfig::ConfigBase_t::GetConfigDirectory().Str();
        std::filesystem::create_directories(dir);
        // Opening the stream truncates the file, so each case of a loop starts with its own keys
        // only. The text is flushed when the stream is destroyed at the end of the method, before
        // the caller creates its audit log.
        std::ofstream out(dir / "default_settings.ini");
        out << "[conf.server]\n";
        // No value leaves the key out of the file, while an empty string writes the key with
        // nothing behind it. The tests treat these as two separate inputs.
        if (logging) out << "AUDIT_LOGGING = " << *logging << "\n";
        if (mode) out << "AUDIT_LOG_MODE = " << *mode << "\n";
    }

    // The audit log takes ownership of the recording log and m_log only borrows it. The pointer is
    // therefore good as long as the returned object lives, and the next Make() replaces it.
    std::unique_ptr<AuditLog> Make(bool defined = true) {
        auto log = std::make_unique<RecordingLog>(defined);
        // Has to come before the move, after which log is empty.
        m_log = log.get();
        return std::make_unique<AuditLog>(std::move(log));
    }

    // Builds what a change handler receives: a configuration with the new values and the list of
    // the keys that changed. A key left out of values appears in neither.
    static QxMubConfig::ChangedConfiguration_t Changed(std::vector<std::pair<std::string, std::string>> values) {
        QxMubConfig::Configuration_t now(String_t("conf.server"));
        std::vector<String_t> keys;
        for (const auto& [key, value] : values) {
            now.SetAttrValue(key, value);
            keys.emplace_back(key);
        }
        return QxMubConfig::ChangedConfiguration_t(now, keys);
    }

    // Declared before m_env, whose initializer needs the path. Members are destroyed in reverse
    // order, so the directory also outlives the variable that points to it.
    QxTest::TempDir m_root{"qxaudit"};
    QxTest::ScopedEnv m_env{"QX_DATA_DIR", m_root.Path().string()};
    RecordingLog* m_log = nullptr;
};

TEST_F(AuditLogTest, KeysAreReadAtCreation) {
    // The word "failure" counts in whatever case it is written, and each other mode text, as well
    // as an empty or missing one, gives kModeAll. The mode is read even when auditing is off, as
    // the row "false" / "failure" shows. A missing AUDIT_LOGGING means off.
    struct Case {
        std::optional<std::string> logging, mode;
        bool enabled;
        int mode_;
    } cases[] = {
        {"true", "failure", true, AuditLog::kModeFailure},
        {"true", "FAILURE", true, AuditLog::kModeFailure},
        {"true", "Failure", true, AuditLog::kModeFailure},
        {"true", "all", true, AuditLog::kModeAll},
        {"true", "ALL", true, AuditLog::kModeAll},
        {"true", "sometimes", true, AuditLog::kModeAll},
        {"true", "", true, AuditLog::kModeAll},
        {"true", std::nullopt, true, AuditLog::kModeAll},
        {"false", "failure", false, AuditLog::kModeFailure},
        {std::nullopt, std::nullopt, false, AuditLog::kModeAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logging.value_or("(missing)") + " / " + c.mode.value_or("(missing)"));
        Settings(c.logging, c.mode);
        auto audit = Make();
        EXPECT_EQ(audit->GetHandler().IsEnabled(), c.enabled);
        EXPECT_EQ(audit->GetHandler().GetMode(), c.mode_);
    }
}

TEST_F(AuditLogTest, AChangedKeyChangesOnlyItsOwnField) {
    Settings("true", "failure");
    auto audit = Make();
    AuditLog::ChangeHandler& handler = audit->GetHandler();

    // The change names only AUDIT_LOGGING, so the mode has to stay at the failure value read from
    // the file instead of falling back to a default.
    handler.Update(Changed({{"AUDIT_LOGGING", "false"}}));
    EXPECT_FALSE(handler.IsEnabled());
    EXPECT_EQ(handler.GetMode(), AuditLog::kModeFailure);

    handler.Update(Changed({{"AUDIT_LOG_MODE", "ALL"}}));
    EXPECT_FALSE(handler.IsEnabled());
    EXPECT_EQ(handler.GetMode(), AuditLog::kModeAll);

    for (const char* failure : {"FAILURE", "Failure", "failure"}) {
        // Goes back to "all" before each spelling. Without this step the later spellings would
        // pass on the failure mode left by the one before.
        handler.Update(Changed({{"AUDIT_LOG_MODE", "all"}}));
        handler.Update(Changed({{"AUDIT_LOG_MODE", failure}}));
        EXPECT_EQ(handler.GetMode(), AuditLog::kModeFailure) << failure;
    }
    // The loop ends in failure mode, so an unknown word leading to kModeAll is a visible change
    // here.
    handler.Update(Changed({{"AUDIT_LOG_MODE", "whatever"}}));
    EXPECT_EQ(handler.GetMode(), AuditLog::kModeAll);

    handler.Update(Changed({{"AUDIT_LOGGING", "true"}}));
    EXPECT_TRUE(handler.IsEnabled());
    EXPECT_EQ(handler.GetMode(), AuditLog::kModeAll);
}

TEST_F(AuditLogTest, RecordingRule) {
    // In failure mode a success leaves nothing: "true", "failure", "mgmt01", true expects an empty
    // list, while the same row with false expects 631 and 649. The originator "conf.cluster"
    // leaves nothing in either mode.
    struct Case {
        const char* logging;
        const char* mode;
        const char* originator;
        bool success;
        std::vector<unsigned> expected;  // per-policy enable, then per-request enable
    } cases[] = {
        {"true", "all", "mgmt01", true, {630, 648}},
        {"true", "all", "mgmt01", false, {631, 649}},
        {"true", "failure", "mgmt01", true, {}},
        {"true", "failure", "mgmt01", false, {631, 649}},
        {"false", "all", "mgmt01", true, {}},
        {"false", "all", "mgmt01", false, {}},
        {"true", "all", "conf.cluster", true, {}},
        {"true", "failure", "conf.cluster", false, {}},
        // Exact comparison: only the monitor's own id is silent.
        {"true", "all", "CONF.CLUSTER", true, {630, 648}},
        {"true", "all", "@unauthenticated:conf.cluster", true, {630, 648}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.logging) + " " + c.mode + " " + c.originator + (c.success ? " ok" : " failed"));
        Settings(c.logging, c.mode);
        auto audit = Make();
        // The longer form records one policy, the shorter one the request as a whole. Numbers()
        // keeps the order of the calls, so for a success 630 must come before 648.
        audit->Log(c.originator, "Policy A", "id-a", AuditLog::kEnable, c.success);
        audit->Log(c.originator, AuditLog::kEnable, c.success);
        EXPECT_EQ(m_log->Numbers(), c.expected);
    }
}

TEST_F(AuditLogTest, RefusalsAreRecordedWheneverAuditingIsOn) {
    // A refusal depends on AUDIT_LOGGING alone. Failure mode does not filter it, and
    // "conf.cluster", silent in the rule above, is recorded as well.
    struct Case {
        const char* logging;
        const char* mode;
        const char* originator;
        bool recorded;
    } cases[] = {
        {"true", "all", "mgmt01", true},
        {"true", "failure", "mgmt01", true},
        {"true", "all", "conf.cluster", true},
        {"false", "all", "mgmt01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.logging) + " " + c.mode + " " + c.originator);
        Settings(c.logging, c.mode);
        auto audit = Make();
        audit->LogAuthorizationError(c.originator, "remove all categories");
        auto records = m_log->Records();
        // An assertion that ends the test on a mismatch, because records[0] is read below.
        ASSERT_EQ(records.size(), c.recorded ? 1u : 0u);
        if (!c.recorded) continue;
        EXPECT_EQ(records[0].GetSeverity(), QxMubMsg::Severity_e::Warning);
        EXPECT_EQ(records[0].GetText(), String_t(std::string("Failure Audit: AUTH: Calling system '") + c.originator +
                                                 "' is not authorized to call operation: 'remove all categories'."));
    }
}

TEST_F(AuditLogTest, EveryOperationHasItsRecords) {
    Settings("true", "all");
    auto audit = Make();
    struct Numbers {
        int operation;
        unsigned success, failure;
    };
    // Each row holds the operation, its number on success and its number on failure. Operations 4
    // and 5 have no row here; they appear only in the request table.
    const Numbers perPolicy[] = {{0, 626, 627}, {1, 628, 629}, {2, 630, 631}, {3, 632, 633},
                                 {6, 634, 635}, {7, 636, 637}, {8, 638, 639}};
    // These numbers do not rise with the operation: 1 starts at 646 but 4 at 642, and 10 lies
    // above 11. They cannot be computed from the operation, so each pair is spelled out.
    const Numbers perRequest[] = {{0, 640, 641}, {1, 646, 647}, {2, 648, 649},  {3, 650, 651},  {4, 642, 643},
                                  {5, 644, 645}, {6, 652, 653}, {7, 654, 655},  {8, 656, 657},  {9, 658, 659},
                                  {10, 662, 663}, {11, 660, 661}, {12, 664, 665}};
    std::vector<unsigned> expected;
    for (const auto& n : perPolicy) {
        audit->Log("mgmt01", "P", "id", n.operation, true);
        audit->Log("mgmt01", "P", "id", n.operation, false);
        expected.insert(expected.end(), {n.success, n.failure});
    }
    for (const auto& n : perRequest) {
        audit->Log("mgmt01", n.operation, true);
        audit->Log("mgmt01", n.operation, false);
        expected.insert(expected.end(), {n.success, n.failure});
    }
    // One comparison over the whole run also catches a record that is missing, doubled or out of
    // order.
    EXPECT_EQ(m_log->Numbers(), expected);

    auto records = m_log->Records();
    // The first two records are the success and the failure of operation 0, which differ in
    // severity.
    EXPECT_EQ(records[0].GetSeverity(), QxMubMsg::Severity_e::Info);
    EXPECT_EQ(records[1].GetSeverity(), QxMubMsg::Severity_e::Warning);
    EXPECT_EQ(records[0].GetText(),
              String_t("Success Audit: INSTALL: Policy (name: 'P', id: 'id') was successfully installed. "
                       "Calling system: 'mgmt01'"));
}

TEST_F(AuditLogTest, ControlCharactersFromCallersCannotForgeARecord) {
    Settings("true", "all");
    std::filesystem::path logDir = m_root / "log";
    AuditLog audit(std::make_unique<QxMubLog::Log_t>(logDir.string(), "conf.server.audit.log", "qxconfd", 20));
    // The id ends in a backslash and the letter n as two characters. The expected line shows that
    // backslash doubled, which keeps it apart from an escaped line feed.
    audit.Log("evil\r\nSuccess Audit: forged", "name\nINFO x", "id\x01\\n", AuditLog::kRemove, true);
    audit.LogAuthorizationError("evil\nSuccess", "list");

    std::ifstream in(logDir / "conf.server.audit.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << "one line per record, whatever the caller sent";
    // Reading the bytes as unsigned char matters where char is signed: a byte from 0x80 up would
    // be negative and fail the comparison.
    for (const auto& line : lines)
        for (unsigned char c : line) EXPECT_GE(c, 0x20) << line;
    // Escaped once: what the caller sent can be read back from the line.
    EXPECT_NE(lines[0].find("Policy (name: 'name\\nINFO x', id: 'id\\x01\\\\n') was successfully removed. "
                            "Calling system: 'evil\\r\\nSuccess Audit: forged'"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("Calling system 'evil\\nSuccess' is not authorized"), std::string::npos) << lines[1];
}

TEST_F(AuditLogTest, ALogObjectThatIsNotDefinedDropsTheRecord) {
    Settings("true", "all");
    auto audit = Make(false);
    EXPECT_NO_THROW(audit->Log("mgmt01", AuditLog::kList, true));
    EXPECT_NO_THROW(audit->LogAuthorizationError("mgmt01", "list"));
    // An empty list shows that no record was handed over, since this log would have stored it
    // although it is undefined.
    EXPECT_TRUE(m_log->Records().empty());
}

TEST_F(AuditLogTest, ConcurrentWritersProduceWholeRecordsInTheFile) {
    Settings("true", "all");
    std::filesystem::path logDir = m_root / "log";
    AuditLog audit(std::make_unique<QxMubLog::Log_t>(logDir.string(), "conf.server.audit.log", "qxconfd", 20));
    constexpr int kPerThread = 200;
    // The two threads use different forms, outcomes and originators, so a line that mixes both
    // matches neither ending.
    std::thread a([&] {
        for (int i = 0; i < kPerThread; ++i) audit.Log("writer-a", "Policy A", "id-a", AuditLog::kInstall, true);
    });
    std::thread b([&] {
        for (int i = 0; i < kPerThread; ++i) audit.Log("writer-b", AuditLog::kList, false);
    });
    a.join();
    b.join();

    // The audit log still exists here, so the test also requires that a record is in the file once
    // Log has returned.
    std::ifstream in(logDir / "conf.server.audit.log");
    const std::string endings[] = {
        "Policy (name: 'Policy A', id: 'id-a') was successfully installed. Calling system: 'writer-a'",
        "Policy list operation was not successful. Calling system: 'writer-b'",
    };
    // The size is compared first because the subtraction would wrap around on a line shorter than
    // the ending. A second "Audit:" makes find and rfind differ, which reveals two records run
    // together on one line.
    auto whole = [&](const std::string& line) {
        for (const auto& end : endings) {
            if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0 &&
                line.find("Audit:") == line.rfind("Audit:"))
                return true;
        }
        return false;
    };
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) EXPECT_TRUE(whole(line)) << line;
    // 2 * 200 = 400 lines: no record was lost or split.
    EXPECT_EQ(lines, 2 * kPerThread);
}

// Signals once a change of "conf.server" has been delivered; registered
// after the audit log, so the audit log has been told by then.
class ChangeWaiter : public QxMubConfig::ConfigChangeHandler_i {
public:
    void Update(const QxMubConfig::ChangedConfiguration_t&) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_cv.notify_all();
    }
    void WaitFor(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate returns at once when the change was delivered before the wait began, and
        // it ignores spurious wakeups.
        m_cv.wait(lock, [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_count = 0;
};

TEST_F(AuditLogTest, ChangesWrittenToTheSettingsTakeEffectWithoutRestart) {
    Settings("false", "all");
    auto audit = Make();
    QxMubConfig::ConfigNamespace_t ns(String_t("conf.server"));
    ChangeWaiter waiter;
    ns.Register(waiter);

    audit->Log("mgmt01", AuditLog::kList, true);
    QxMubConfig::Configuration_t change(String_t("conf.server"));
    change.SetAttrValue("AUDIT_LOGGING", "true");
    change.SetAttrValue("AUDIT_LOG_MODE", "Failure");
    QxMubConfig::ConfigUpdate_t update;
    update.SetConfig(change);
    update.Apply();
    // The calls below need the new values, so the test goes on only after the change has been
    // delivered.
    waiter.WaitFor(1);
    // waiter is declared after ns and destroyed before it, so it has to be taken out while it
    // still exists.
    ns.Unregister(waiter);

    audit->Log("mgmt01", AuditLog::kList, true);
    audit->Log("mgmt01", AuditLog::kList, false);
    // Three calls leave one record: the first came while auditing was off, the second is a success
    // under mode "Failure", and the third is a failed list, number 645.
    EXPECT_EQ(m_log->Numbers(), std::vector<unsigned>{645});
}

}  // namespace
