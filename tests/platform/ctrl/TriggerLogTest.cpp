/*
 * Checks the text of the trigger log, from the formatting of one line to appending from several
 * threads. FormatTrigger builds a line without a time stamp, and Notify appends such a line to the
 * file behind a stamp. A small parser here splits a line and undoes its escapes, so the tests can
 * compare what was sent with what a reader gets back. The remaining tests write real files in
 * temporary directories, through Control::Notify or a TriggerLog of their own.
 */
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

// A file that cannot be opened gives no lines rather than an error, so callers check the count
// first.
std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The line without its leading time stamp.
std::string Body(const std::string& line) {
    // Cuts at the first blank only, since the rest may hold blanks of its own; a line without a
    // blank comes back whole.
    auto blank = line.find(' ');
    return blank == std::string::npos ? line : line.substr(blank + 1);
}

TEST(TriggerLogTest, FormatsEventValueTargetAndMode) {
    // The target field is written even when empty, the component field only when there is one. In
    // the last case the first colon of the event stays, as it separates kind and type, while the
    // second becomes \x3a.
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
         "CHECK_POLICY:evil\\nCHECK_POLICY\\x3ax:a\\rb target=t\\\\u async=0"},
    };
    for (const Case& c : cases) {
        Control::Options options;
        options.SetAsynchronous(c.async).SetTargetID(c.target);
        EXPECT_EQ(TriggerLog::FormatTrigger(c.event, c.value, c.component, options), c.expected) << c.event;
    }
}

// A reader of the log, split as the log's header says: the pieces first,
// the escapes undone last.
struct Parsed {
    // Holds the texts with their escapes undone; component stays empty when the line has no such
    // field.
    std::string event;
    std::string value;
    std::string target;
    std::string async;
    std::string component;
};

// Works in one pass from left to right, so an escaped backslash followed by n gives a backslash
// and an n, not a line break. An unknown escape gives the character after the backslash.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'n') out += '\n';
        else if (next == 'r') out += '\r';
        else if (next == 't') out += '\t';
        else if (next == 'x' && i + 2 < text.size()) {
            // Takes two hex digits: for \x3a it reads "3a", which is 0x3a, a colon.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own step then leaves the last of them.
            i += 2;
        } else out += next;
    }
    return out;
}

// Expects a line without its time stamp. In "CHECK_POLICY:logfile:a b c target=agent7 async=0" the
// colons are at 12 and 20 and " target=" is at 26, so the type is the 7 characters from 13 and the
// value the 5 from 21.
Parsed Parse(const std::string& body) {
    Parsed parsed;
    const std::size_t kindEnd = body.find(':');
    const std::size_t typeEnd = body.find(':', kindEnd + 1);
    // Takes the first match, so it relies on any such text within the event or value having been
    // escaped.
    const std::size_t valueEnd = body.find(" target=");
    parsed.event = Unescape(body.substr(0, kindEnd)) + ":" + Unescape(body.substr(kindEnd + 1, typeEnd - kindEnd - 1));
    parsed.value = Unescape(body.substr(typeEnd + 1, valueEnd - typeEnd - 1));
    // Splits at blanks, so a blank inside a target or component must arrive escaped.
    std::istringstream fields(body.substr(valueEnd + 1));
    for (std::string field; fields >> field;) {
        const std::size_t equals = field.find('=');
        const std::string key = field.substr(0, equals);
        const std::string text = Unescape(field.substr(equals + 1));
        // A repeated key overwrites the earlier text, so a forged later field would show up in the
        // comparison.
        if (key == "target") parsed.target = text;
        if (key == "async") parsed.async = text;
        if (key == "component") parsed.component = text;
    }
    return parsed;
}

// Type names, ids, targets and components from outside may hold blanks,
// ":" and "key=": a reader still gets back exactly what was sent.
TEST(TriggerLogTest, NoTextFromOutsideForgesAField) {
    // The fields follow the order of Parsed. The "0" is the default, as the options below never
    // set the asynchronous flag.
    const Parsed cases[] = {
        {"CHECK_POLICY:x target=evil async=1", "p7 p8", "t", "0", ""},
        {"CHECK_POLICY:a:b", "id:1 k=v", "t", "0", ""},
        {"REMOVE_POLICY:x", "i", "t async=1", "0", "c component=d"},
        {"ENABLE_POLICY:back\\slash\n", "\x01", "", "0", ""},
    };
    for (const Parsed& c : cases) {
        Control::Options options;
        options.SetTargetID(c.target);
        const std::string line = TriggerLog::FormatTrigger(c.event, c.value, c.component, options);
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const Parsed got = Parse(line);
        EXPECT_EQ(got.event, c.event);
        EXPECT_EQ(got.value, c.value);
        EXPECT_EQ(got.target, c.target);
        EXPECT_EQ(got.async, "0");
        EXPECT_EQ(got.component, c.component);
    }
}

TEST(TriggerLogTest, AppendsOneLinePerTriggerBelowTheDataRoot) {
    QxTest::TempDir root;
    QxTest::ScopedEnv data("QX_DATA_DIR", root.Path().string());
    Control::Options options;
    options.SetTargetID("core");
    Control::Notify("CHECK_POLICY:logfile", "a b", "", options);
    // The same options go on to the second trigger, so its line keeps the target core and only
    // async changes.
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
    // Stands outside the try block because creating the log must not fail yet; the error belongs
    // to Notify.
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
        // All threads share one log by reference, but each copies t, which changes while they
        // start.
        workers.emplace_back([&log, t] {
            Control::Options options;
            options.SetAsynchronous(true);
            for (int i = 0; i < each; ++i)
                log.Notify("CHECK_POLICY:t" + std::to_string(t), std::string(200, 'x'), "", options);
        });
    }
    // All threads must be done before the file is read and before log goes out of scope.
    for (auto& w : workers) w.join();
    auto lines = Lines(root / "t.log");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * each));
    // Mixed writes would break the run of 200 characters or part it from its fields, even if the
    // count of 4 * 50 = 200 lines were right.
    for (const auto& line : lines) EXPECT_NE(line.find(std::string(200, 'x') + " target= async=1"), std::string::npos);
}

}  // namespace
