#include <QxCtrl/Control.h>
#include <QxCtrl/ControlException.h>
#include <QxCtrl/TriggerLog.h>

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using QxCtrl::Control;
using QxCtrl::TriggerLog;
using QxMubStr::String_t;

std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The line without its leading time stamp.
std::string Body(const std::string& line) {
    auto blank = line.find(' ');
    return blank == std::string::npos ? line : line.substr(blank + 1);
}

TEST(TriggerLogTest, FormatsEventValueTargetAndMode) {
    struct Case {
        const char* event;
        const char* value;
        const char* component;
        bool async;
        const char* target;
        const char* expected;
    } cases[] = {
        {"CHECK_POLICY:logfile", "a b c", "", false, "agent7", "CHECK_POLICY:logfile:a b c target=agent7 async=0"},
        {"FIRST_POLICY:snmp", "", "", true, "", "FIRST_POLICY:snmp: target= async=1"},
        {"REMOVE_POLICY:x", "i", "logreader", true, "t", "REMOVE_POLICY:x:i target=t async=1 component=logreader"},
        // A type name or id from outside cannot start a line of its own.
        {"CHECK_POLICY:evil\nCHECK_POLICY:x", "a\rb", "", false, "t\\u",
         "CHECK_POLICY:evil\\nCHECK_POLICY:x:a\\rb target=t\\\\u async=0"},
    };
    for (const Case& c : cases) {
        Control::Options options;
        options.SetAsynchronous(c.async).SetTargetID(c.target);
        EXPECT_EQ(TriggerLog::FormatTrigger(c.event, c.value, c.component, options), c.expected) << c.event;
    }
}

TEST(TriggerLogTest, AppendsOneLinePerTriggerBelowTheDataRoot) {
    QxTest::TempDir root;
    QxTest::ScopedEnv data("QX_DATA_DIR", root.Path().string());
    Control::Options options;
    options.SetTargetID("core");
    Control::Notify("CHECK_POLICY:logfile", "a b", "", options);
    options.SetAsynchronous(true);
    Control::Notify("LAST_POLICY:snmp", "", "", options);

    auto lines = Lines(root / "data/ctrl/triggers.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Body(lines[0]), "CHECK_POLICY:logfile:a b target=core async=0");
    EXPECT_EQ(Body(lines[1]), "LAST_POLICY:snmp: target=core async=1");
}

TEST(TriggerLogTest, UnwritableLogRaisesControlException) {
    QxTest::TempDir root;
    // A directory where the file should be cannot be opened for appending.
    std::filesystem::create_directories(root / "triggers.log");
    TriggerLog log(String_t((root / "triggers.log").string()));
    try {
        log.Notify("CHECK_POLICY:x", "i", "", Control::Options());
        FAIL() << "no exception";
    } catch (const QxCtrl::ControlException& e) {
        EXPECT_NE(std::string(e.what()).find("CHECK_POLICY:x"), std::string::npos) << e.what();
    }
}

TEST(TriggerLogTest, ConcurrentTriggersKeepTheirLinesWhole) {
    QxTest::TempDir root;
    TriggerLog log(String_t((root / "t.log").string()));
    const int threads = 4;
    const int each = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&log, t] {
            Control::Options options;
            options.SetAsynchronous(true);
            for (int i = 0; i < each; ++i)
                log.Notify("CHECK_POLICY:t" + std::to_string(t), std::string(200, 'x'), "", options);
        });
    }
    for (auto& w : workers) w.join();
    auto lines = Lines(root / "t.log");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * each));
    for (const auto& line : lines) EXPECT_NE(line.find(std::string(200, 'x') + " target= async=1"), std::string::npos);
}

}  // namespace
