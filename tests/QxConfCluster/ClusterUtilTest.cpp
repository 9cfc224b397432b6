// The command runner, the monitor-mode key, and the output helpers.

#include "ClusterTestSupport.h"

#include <QxConfCluster/Cmd.h>
#include <QxConfCluster/ClusterUtil.h>

#include <QxMub/TraceObj_t.h>

#include "QxConfCluster/CommandLimits.h"

#include <QxMub/Launcher_i.h>

#include "FakeLauncher.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>


namespace QxClusterTest {
namespace {

using QxConfCluster::Cmd;
using QxConfCluster::ClusterUtil;
using MsgType = ClusterUtil::MsgType;
using Lines = std::vector<std::string>;

Lines Strs(const std::vector<String_t>& lines) {
    Lines out;
    for (const auto& l : lines) out.push_back(l.Str());
    return out;
}

// The details of the first message of a runner failure.
std::vector<QxMubMsg::Message_t> DetailsOf(const QxMubMsg::Exception_t& e) {
    // Needs an exception with at least one message, as index 0 is taken without a check. The
    // runner's own error is that message; the cause is among its details.
    return e.GetMessageList()[0].GetDetails().Items();
}

class ClusterUtilTest : public ClusterTest {
protected:
    // Answers commands by their whole argument list, so the programs below /opt/prod need not
    // exist. It also records the calls for tests that look at how a command was started.
    QxTest::FakeLauncher m_launcher;
};

TEST_F(ClusterUtilTest, TheRunnerAnswersTheFirstLineOrAllLinesInOrder) {
    // A last line without a line feed still counts, and a carriage return before the line feed is
    // dropped. An empty first line is a valid answer and differs from no output at all: for
    // "\nsecond\n" GetOut returns "", for "" it fails, while GetOutColl returns an empty list.
    const struct {
        std::string output;
        const char* first;  // nullptr: GetOut fails with 335
        Lines all;
    } cases[] = {
        {"alpha\nbeta\ngamma\n", "alpha", {"alpha", "beta", "gamma"}},
        {"only", "only", {"only"}},
        {"\nsecond\n", "", {"", "second"}},
        {"dos\r\nline\r\n", "dos", {"dos", "line"}},
        {"", nullptr, {}},
    };
    for (const auto& c : cases) {
        m_launcher.Answer({"/opt/prod/bin/state", "-all"}, c.output);
        const Cmd cmd("/opt/prod/bin/state", {"-all"});
        EXPECT_EQ(Strs(ClusterUtil::GetOutColl(cmd)), c.all) << c.output;
        if (c.first) {
            EXPECT_EQ(ClusterUtil::GetOut(cmd).Str(), c.first) << c.output;
        } else {
            try {
                ClusterUtil::GetOut(cmd);
                ADD_FAILURE() << "no line, no answer";
            } catch (const QxConf::ClusterException& e) {
                EXPECT_EQ(FirstNumber(e), 335u);
                EXPECT_EQ(FirstText(e), "Exception during execution:");
                ASSERT_FALSE(DetailsOf(e).empty()) << "the end of the output is the detail";
                // 334 is the error for a non-zero exit code. Here the command ended well and the
                // missing line is the cause, so the detail must be another one.
                EXPECT_NE(DetailsOf(e)[0].GetNumber(), 334u);
            }
        }
    }
}

TEST_F(ClusterUtilTest, ANonZeroExitCodeFailsBothRunnersWith334AsDetail) {
    m_launcher.Answer({"/opt/prod/bin/state"}, "printed before failing\n", 1);
    m_launcher.Answer({"/opt/prod/bin/quiet"}, "", 2);
    const struct {
        const char* program;
        const char* code;
    } cases[] = {{"/opt/prod/bin/state", "1"}, {"/opt/prod/bin/quiet", "2"}};
    for (const auto& c : cases) {
        for (bool all : {false, true}) {
            try {
                // The runners return different types, a list and a string, which the two arms of a
                // conditional cannot mix; the casts to void make them agree.
                all ? (void)ClusterUtil::GetOutColl(Cmd(c.program)) : (void)ClusterUtil::GetOut(Cmd(c.program));
                ADD_FAILURE() << c.program << " all=" << all;
            } catch (const QxConf::ClusterException& e) {
                EXPECT_EQ(FirstNumber(e), 335u);
                const auto details = DetailsOf(e);
                if (std::string(c.program) == "/opt/prod/bin/quiet" && !all) {
                    // GetOut meets the end of the output before the exit code.
                    ASSERT_EQ(details.size(), 1u);
                    EXPECT_NE(details[0].GetNumber(), 334u);
                    continue;
                }
                ASSERT_EQ(details.size(), 1u);
                EXPECT_EQ(details[0].GetNumber(), 334u);
                EXPECT_EQ(details[0].GetText().Str(), std::string("Execute command failed. Child returned '") + c.code + "'.");
            }
        }
    }
}

TEST_F(ClusterUtilTest, ACommandThatCannotStartOrHasNoProgramFailsWith335) {
    // The first program has no answer registered with the launcher, the second command has no
    // program at all. Both must end in the same exception as a failed run, so callers need one
    // handler.
    for (const Cmd& cmd : {Cmd("/opt/prod/bin/missing"), Cmd()}) {
        EXPECT_THROW(ClusterUtil::GetOut(cmd), QxConf::ClusterException);
        try {
            ClusterUtil::GetOutColl(cmd);
            ADD_FAILURE();
        } catch (const QxConf::ClusterException& e) {
            EXPECT_EQ(FirstNumber(e), 335u);
            EXPECT_FALSE(DetailsOf(e).empty());
        }
    }
}

TEST_F(ClusterUtilTest, EveryCommandRunsAsGivenWithLangCAndOnlyItsOutputPiped) {
    // The value holds two words to show that the prefix is split into separate arguments. Answers
    // are registered for the command with and without it, so the recorded argument lists, not a
    // failed launch, show where it was added: to the Product command and not to the plain one.
    QxTest::ScopedEnv sudo("QX_SUDO", "sudo -n");
    m_launcher.Answer({"/opt/prod/bin/grp", "-state", "db group"}, "ONLINE\n");
    m_launcher.Answer({"sudo", "-n", "/opt/prod/bin/grp", "-state", "db group"}, "ONLINE\n");
    ClusterUtil::GetOut(Cmd("/opt/prod/bin/grp", {"-state"}).Arg("db group"));
    ClusterUtil::GetOutColl(Cmd::Product("/opt/prod/bin/grp", {"-state"}).Arg("db group"));

    const auto calls = m_launcher.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].argv, (Lines{"/opt/prod/bin/grp", "-state", "db group"})) << "the runner adds no prefix";
    EXPECT_EQ(calls[1].argv, (Lines{"sudo", "-n", "/opt/prod/bin/grp", "-state", "db group"}));
    for (const auto& call : calls) {
        EXPECT_EQ(call.env, (std::map<std::string, std::string>{{"LANG", "C"}}));
        // With no standard input a command that asks a question gets end of file instead of
        // waiting. Standard error is discarded so that its text cannot be taken for a line of the
        // answer.
        EXPECT_EQ(call.redirects[QxMubCmd::STREAM_STDIN], QxMubCmd::REDIRECT_NULL);
        EXPECT_EQ(call.redirects[QxMubCmd::STREAM_STDOUT], QxMubCmd::REDIRECT_PIPE);
        EXPECT_EQ(call.redirects[QxMubCmd::STREAM_STDERR], QxMubCmd::REDIRECT_NULL);
        EXPECT_GT(call.timeLimitMs, 0);
        EXPECT_EQ(call.waits, 1) << "the exit code is always asked for";
    }
}

TEST_F(ClusterUtilTest, TheCommandAndItsOutputGoToTheOutputTraceArea) {
    TraceCapture traces;
    QxMubTrc::TraceObj_t::Configure("conf.cluster=0x1ff");
    m_launcher.Answer({"/opt/prod/bin/state"}, "line one\nline two\n", 0);
    ClusterUtil::GetOutColl(Cmd("/opt/prod/bin/state"));
    EXPECT_TRUE(traces.Contains("COMMAND: '/opt/prod/bin/state'."));
    EXPECT_TRUE(traces.Contains("Output: 'line one'."));
    EXPECT_TRUE(traces.Contains("Output: 'line two'."));
    EXPECT_TRUE(traces.Contains("Return code for '/opt/prod/bin/state': '0'."));
}

TEST(ClusterCmd, QxSudoWordsComeBeforeProductProgramsOnly) {
    const struct {
        const char* sudo;  // nullptr: unset
        Lines argv;
    } cases[] = {
        {nullptr, {"/usr/sbin/prog", "-a"}},
        {"", {"/usr/sbin/prog", "-a"}},
        {"   ", {"/usr/sbin/prog", "-a"}},
        {"sudo", {"sudo", "/usr/sbin/prog", "-a"}},
        {" sudo\t-u  root ", {"sudo", "-u", "root", "/usr/sbin/prog", "-a"}},
    };
    for (const auto& c : cases) {
        // The guard comes first even for the unset case: it remembers the old value, and unsetenv
        // then removes the variable for this round. Unset and empty are separate rows because
        // getenv tells them apart.
        QxTest::ScopedEnv env("QX_SUDO", c.sudo ? c.sudo : "");  // restores the old value after
        if (!c.sudo) ::unsetenv("QX_SUDO");
        // The value is split at blanks and tabs, and runs of them yield no empty words: " sudo\t-u
        // root " becomes three arguments. A value of blanks alone adds nothing.
        EXPECT_EQ(Strs(Cmd::Product("/usr/sbin/prog", {"-a"}).Argv()), c.argv) << (c.sudo ? c.sudo : "(unset)");
        EXPECT_EQ(Strs(Cmd("/usr/bin/hostname").Argv()), Lines{"/usr/bin/hostname"});
    }
    // Text joins the words with blanks and without quotes, so "a b" looks like two arguments here
    // although Argv keeps it as one.
    EXPECT_EQ(Cmd("/bin/p", {"-x"}).Arg("a b").Text(), String_t("/bin/p -x a b"));
    EXPECT_TRUE(Cmd().IsEmpty());
}

// Real processes: the helper program of the tests stands in for a product.
class ClusterUtilProcessTest : public ClusterTest {};

TEST_F(ClusterUtilProcessTest, ANameWithBlanksOrShellCharactersIsOneArgumentOfItsOwn) {
    // The helper's output is compared line by line with these names, so a name must not contain a
    // line feed. A shell in between would split, expand or run some of them, and the lists would
    // differ.
    const Lines names = {"db group", "grp;rm -rf /", "$(id)", "a|b", "`x`", "'q' \"d\"", "g\tt"};
    Cmd cmd(QX_CMD_HELPER, {"args"});
    for (const auto& n : names) cmd.Arg(String_t(n));
    EXPECT_EQ(Strs(ClusterUtil::GetOutColl(cmd)), names);
}

TEST_F(ClusterUtilProcessTest, CommandsRunWithLangC) {
    QxTest::ScopedEnv lang("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(ClusterUtil::GetOut(Cmd(QX_CMD_HELPER, {"env", "LANG"})), String_t("C"));
}

TEST_F(ClusterUtilProcessTest, ARealExitCodeReachesTheError) {
    try {
        // The first line is there to be returned, yet GetOut must fail: it still waits for the
        // exit code, and a code other than 0 outweighs the output.
        ClusterUtil::GetOut(Cmd(QX_CMD_HELPER, {"print", "one line", "exit", "1"}));
        ADD_FAILURE();
    } catch (const QxConf::ClusterException& e) {
        ASSERT_EQ(DetailsOf(e).size(), 1u);
        EXPECT_EQ(DetailsOf(e)[0].GetNumber(), 334u);
        EXPECT_EQ(DetailsOf(e)[0].GetArgs(), std::vector<String_t>{String_t("1")});
    }
    EXPECT_TRUE(ClusterUtil::GetOutColl(Cmd(QX_CMD_HELPER)).empty()) << "no output and exit code 0";
}

// Small limits for one test; the defaults come back after.
class ScopedLimits {
public:
    // Set returns the limits it replaces, and the destructor puts them back even when an assertion
    // leaves the test early. Nested objects restore properly because locals are destroyed in
    // reverse order.
    explicit ScopedLimits(const QxConfCluster::CommandLimits::Limits& limits)
        : m_previous(QxConfCluster::CommandLimits::Set(limits)) {}
    ~ScopedLimits() { QxConfCluster::CommandLimits::Set(m_previous); }

private:
    QxConfCluster::CommandLimits::Limits m_previous;
};

// The first detail of a runner failure, as text.
std::string FirstDetail(const QxConf::ClusterException& e) {
    // Without a detail the text is empty, so a search in it finds nothing and the calling test
    // fails with a message instead of reading past the list.
    const auto details = DetailsOf(e);
    return details.empty() ? std::string() : details[0].Format(QxMubMsg::FMT_TEXT).Str();
}

TEST_F(ClusterUtilProcessTest, ACommandPastALimitIsStoppedWithTheRunnersError) {
    // In this order: time in milliseconds, bytes of output, number of lines. 64 * 1024 is the
    // 65536 that the expected texts name.
    ScopedLimits limits({400, 64 * 1024, 1000});
    // The limits also bind GetOut, though it returns a single line: it reads the rest of the
    // output before it can ask for the exit code. The rows are chosen so that one limit is reached
    // well before the other two.
    const struct {
        const char* name;
        Lines script;
        bool all;
        const char* detail;
    } cases[] = {
        {"flood, all lines", {"spew"}, true, "is longer than 65536 bytes"},
        {"flood, first line (the rest is drained)", {"spew"}, false, "is longer than 65536 bytes"},
        {"many short lines", {"trickle", "0"}, true, "is longer than 1000 lines"},
        {"prints for longer than the time limit", {"trickle", "1"}, true, "did not end within 400 ms"},
        {"prints for longer than the time limit, first line", {"trickle", "1"}, false, "did not end within 400 ms"},
    };
    for (const auto& c : cases) {
        Cmd cmd(QX_CMD_HELPER);
        for (const auto& word : c.script) cmd.Arg(String_t(word));
        const auto start = std::chrono::steady_clock::now();
        try {
            c.all ? (void)ClusterUtil::GetOutColl(cmd) : (void)ClusterUtil::GetOut(cmd);
            ADD_FAILURE() << c.name;
        } catch (const QxConf::ClusterException& e) {
            EXPECT_EQ(FirstNumber(e), 335u) << c.name;
            EXPECT_NE(FirstDetail(e).find(c.detail), std::string::npos) << c.name << ": " << FirstDetail(e);
        }
        // Generous: the point is that the command ends near its limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    }
}

TEST_F(ClusterUtilTest, OutputUpToTheLimitsPasses) {
    // The bounds are inclusive. Three lines of three letters and a line feed make exactly 12 bytes
    // and 3 lines, which pass. The second answer adds "d", a 13th byte and the start of a fourth
    // line, and is refused.
    ScopedLimits limits({1000, 12, 3});
    m_launcher.Answer({"/opt/prod/bin/state"}, "aaa\nbbb\nccc\n");  // 12 bytes, 3 lines
    EXPECT_EQ(Strs(ClusterUtil::GetOutColl(Cmd("/opt/prod/bin/state"))), (Lines{"aaa", "bbb", "ccc"}));
    m_launcher.Answer({"/opt/prod/bin/state"}, "aaa\nbbb\nccc\nd");
    EXPECT_THROW(ClusterUtil::GetOutColl(Cmd("/opt/prod/bin/state")), QxConf::ClusterException);
}

// Out of memory while the output is read is one more failure of the query,
// not an exception the adapters do not expect.
TEST_F(ClusterTest, AnAllocationFailureIsTheRunnersError) {
    class NoMemoryStream : public QxMubIo::InputStream_t {
    public:
        using InputStream_t::Read;
        // Fails at the first read, inside the runner. WaitFor below answers 0, so the exit code
        // cannot be the cause of the error.
        long Read(void*, std::size_t) override { throw std::bad_alloc(); }
    };
    class NoMemoryProcess : public QxMubCmd::Process_i {
    public:
        QxMubIo::InputStream_t& GetInputStream() override { return m_stream; }
        int WaitFor() override { return 0; }

    private:
        NoMemoryStream m_stream;
    };
    class NoMemoryLauncher : public QxMubCmd::Launcher_i {
    public:
        // SetLauncher returns the launcher in use before, and the destructor puts it back. The
        // object is local to the test, so the replacement ends with it.
        NoMemoryLauncher() : m_previous(QxMubCmd::SetLauncher(this)) {}
        ~NoMemoryLauncher() override { QxMubCmd::SetLauncher(m_previous); }
        std::unique_ptr<QxMubCmd::Process_i> Launch(const QxMubCmd::Command_t&) override {
            return std::make_unique<NoMemoryProcess>();
        }

    private:
        QxMubCmd::Launcher_i* m_previous;
    } launcher;
    for (bool all : {false, true}) {
        try {
            all ? (void)ClusterUtil::GetOutColl(Cmd("/opt/prod/bin/state"))
                : (void)ClusterUtil::GetOut(Cmd("/opt/prod/bin/state"));
            ADD_FAILURE();
        } catch (const QxConf::ClusterException& e) {
            EXPECT_EQ(FirstNumber(e), 335u);
            EXPECT_NE(FirstDetail(e).find("not enough memory"), std::string::npos) << FirstDetail(e);
        }
    }
}

TEST_F(ClusterTest, MonitorModeIsTheBooleanOfItsKey) {
    // The values "true" and "1" switch the mode on. A missing key, a word that is no boolean and
    // the same key in another section leave it off. The defaults file is rewritten per row, so the
    // answer has to come from the current settings.
    const struct {
        const char* ini;
        bool on;
    } cases[] = {
        {"", false},
        {"[conf.cluster]\nMONITOR_MODE = true\n", true},
        {"[conf.cluster]\nMONITOR_MODE = 1\n", true},
        {"[conf.cluster]\nMONITOR_MODE = false\n", false},
        {"[conf.cluster]\nMONITOR_MODE = maybe\n", false},
        {"[conf.other]\nMONITOR_MODE = true\n", false},
    };
    for (const auto& c : cases) {
        WriteDefaults(c.ini);
        EXPECT_EQ(ClusterUtil::IsMonitorMode(), c.on) << c.ini;
    }
}

TEST(ClusterFormat, PrefixPaddingAndWrapping) {
    const std::string seventyOne(71, 'w');
    // The width includes the indent: at 2/10 a line holds 8 characters of text, so "abc def "
    // fills one and "ghi" moves down. A word too long for a whole line is not moved but cut where
    // it meets the margin: after "x " there is room for "abcdef". At 10/80 "see " leaves 66 of the
    // 70 places, and 5 of the 71 letters go to the next line.
    const struct {
        const char* name;
        std::string input;
        int indent, width;
        MsgType type;
        std::string expected;
    } cases[] = {
        {"error prefix padded to the indent", "disk full", 10, 80, MsgType::Error, "ERROR:    disk full"},
        {"info", "a b", 10, 80, MsgType::Info, "INFO:     a b"},
        {"note", "n", 10, 80, MsgType::Note, "NOTE:     n"},
        {"warning", "w", 10, 80, MsgType::Warning, "WARNING:  w"},
        {"no prefix for other types", "x", 4, 80, static_cast<MsgType>(7), "    x"},
        {"prefix longer than the indent", "x", 2, 80, MsgType::Warning, "WARNING: x"},
        {"empty input", "", 10, 80, MsgType::Error, "ERROR:    "},
        {"wrap keeps the blank at the line end", "abc def ghi", 2, 10, static_cast<MsgType>(9), "  abc def \n  ghi"},
        {"a line feed starts a new line", "ab\ncd", 2, 10, static_cast<MsgType>(9), "  ab\n  cd"},
        {"a long word is cut at the margin", "abcdefghijk", 2, 10, static_cast<MsgType>(9), "  abcdefgh\n  ijk"},
        {"also as the last word", "x abcdefghijk", 2, 10, static_cast<MsgType>(9), "  x abcdef\n  ghijk"},
        {"a word longer than 70 at 10/80", "see " + seventyOne, 10, 80, MsgType::Error,
         "ERROR:    see " + std::string(66, 'w') + "\n          wwwww"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClusterUtil::FormatOutputString(String_t(c.input), c.indent, c.width, c.type).Str(), c.expected)
            << c.name;
    }
}

TEST(ClusterFormat, NoLineIsLongerThanTheWidthAndNoWordIsLost) {
    std::string input;
    // Word lengths run from 1 to 23 in a mixed order: i = 0 gives 1 letter, i = 3 gives 22. When i
    // is a multiple of 9 a line feed follows instead of a blank. The 150 letters added below need
    // more than two lines of 70.
    for (int i = 0; i < 60; ++i) input += std::string(1 + (i * 7) % 23, char('a' + i % 26)) + (i % 9 ? " " : "\n");
    input += std::string(150, 'z');
    const std::string out = ClusterUtil::FormatOutputString(String_t(input), 10, 80, MsgType::Note).Str();
    std::size_t start = 0;
    std::string letters;
    // The condition includes the size itself, so an empty last line is visited too; after it start
    // is one past the size and the loop ends.
    while (start <= out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        EXPECT_LE(end - start, 80u) << out.substr(start, end - start);
        start = end + 1;
    }
    // The prefix is in capitals and the padding is blanks, so keeping a to z leaves just the
    // letters of the input. Comparing them in order finds lost, doubled and swapped ones, wherever
    // the lines were broken.
    for (char ch : out)
        if (ch >= 'a' && ch <= 'z') letters += ch;
    std::string expected;
    for (char ch : input)
        if (ch >= 'a' && ch <= 'z') expected += ch;
    EXPECT_EQ(letters, expected);
}

// Widths are characters: UTF-8 text wraps where ASCII text of the same
// length would, and a cut word keeps its sequences whole.
TEST(ClusterFormat, WidthsCountCharactersNotBytes) {
    const MsgType none = static_cast<MsgType>(9);
    // "äöü ßéè" is 7 characters but 13 bytes; counted in bytes it would not fit the 8 places of a
    // line. In the last row the long word has 10 characters: "x " leaves 6 places for "ab€€€€",
    // and the other four signs follow on the next line.
    const struct {
        const char* name;
        std::string input;
        int indent, width;
        std::string expected;
    } cases[] = {
        {"two-byte words fit as their ASCII twins", "äöü ßéè", 2, 10, "  äöü ßéè"},
        {"wrap after seven characters", "äöü ßéè ñ", 2, 10, "  äöü ßéè \n  ñ"},
        {"a long word cut between characters", "ääääääääää", 2, 10, "  ääääääää\n  ää"},
        {"three- and four-byte characters", "€€€€€€€€𝄞𝄞", 2, 10, "  €€€€€€€€\n  𝄞𝄞"},
        {"cut after an ASCII start", "x ab€€€€€€€€", 2, 10, "  x ab€€€€\n  €€€€"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClusterUtil::FormatOutputString(String_t(c.input), c.indent, c.width, none).Str(), c.expected)
            << c.name;
    }
}

TEST(ClusterFormat, AWidthNotAboveTheIndentStillEnds) {
    // Indent and width are equal, so no place is left for text; the next call has a negative
    // indent and no width. The layout is left open. What counts is that the call returns, with
    // something in the result, instead of looping without progress.
    EXPECT_FALSE(ClusterUtil::FormatOutputString(String_t("abc defgh"), 5, 5, MsgType::Error).IsEmpty());
    EXPECT_FALSE(ClusterUtil::FormatOutputString(String_t("abc"), -3, 0, MsgType::Error).IsEmpty());
}

TEST(ClusterPrint, MessagesGoToTheChosenStreamWithOneLineFeed) {
    const struct {
        const char* text;
        bool error;
        std::string out, err;
    } cases[] = {
        {"hello", false, "hello\n", ""},
        {"to error", true, "", "to error\n"},
        {"ends\n", false, "ends\n", ""},
        {"", false, "", ""},
        {"", true, "", ""},
    };
    for (const auto& c : cases) {
        // Both streams are captured for each row, so a message that also reached the wrong stream
        // would be noticed.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Despite its name the call prints the message. It adds a line feed if the text does not
        // end in one, and prints nothing at all for an empty text.
        ClusterUtil::I18N_CreateMessage(QxMubMsg::CreateMessage_t(String_t(c.text)), c.error);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.out) << c.text;
        EXPECT_EQ(err, c.err) << c.text;
    }
}

TEST(ClusterPrint, ACatalogMessageIsPrintedWithItsArgumentsAndDetails) {
    QxMubMsg::Message_t msg = QxConf::ErrorMsg(334) << 5;
    msg.AddDetails(QxMubMsg::CreateMessage_t(String_t("why")));
    testing::internal::CaptureStdout();
    ClusterUtil::I18N_CreateMessage(msg, false);
    const std::string out = testing::internal::GetCapturedStdout();
    // Position 0 means that the output begins with the message text, so anything put before it
    // would fail here. The detail may stand anywhere after it.
    EXPECT_EQ(out.find("Execute command failed. Child returned '5'."), 0u) << out;
    EXPECT_NE(out.find("why"), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find("Error"), std::string::npos) << "no prefix: " << out;
}

}  // namespace
}  // namespace QxClusterTest
