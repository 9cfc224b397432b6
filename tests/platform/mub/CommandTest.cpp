// Commands run as argument vectors by the real launcher, against the
// helper program of the tests.

#include <QxMub/Command_t.h>
#include <QxMub/DataInputStream_t.h>
#include <QxMub/EOFException_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/Process_t.h>

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using QxMubCmd::Command_t;
using QxMubStr::String_t;

// Each word of the script becomes one argument of the helper, which works through them in turn:
// print, x, exit, 1 prints a line and then ends with code 1. Only stdout is piped, so a test reads
// nothing but what the helper prints there.
Command_t Helper(std::vector<std::string> script) {
    std::vector<String_t> argv{String_t(QX_CMD_HELPER)};
    for (auto& s : script) argv.emplace_back(std::move(s));
    Command_t command(std::move(argv), false);
    command.Redirect(QxMubCmd::STREAM_STDOUT, QxMubCmd::REDIRECT_PIPE);
    return command;
}

struct Result {
    std::vector<std::string> lines;
    int code;
};

// Reads to the end before it asks for the exit code: WaitFor discards output that is still unread,
// so the other order would lose lines.
Result RunToEnd(const Command_t& command) {
    QxMubCmd::Process_t process = command.Execute();
    QxMubIo::DataInputStream_t in(process.GetInputStream());
    Result r;
    try {
        // ReadLine reports the end of the output by EOFException_t, which is the normal way out of
        // this loop.
        for (;;) r.lines.push_back(in.ReadLine().Str());
    } catch (const QxMubIo::EOFException_t&) {
    }
    r.code = process.WaitFor();
    return r;
}

using Lines = std::vector<std::string>;

// The helper prints each argument after args on a line of its own, so lines and arguments can be
// compared one to one. This holds only while no sample contains a line break; the empty argument
// shows as an empty line.
TEST(Command, EveryArgumentReachesTheProgramWholeAndUninterpreted) {
    const Lines args = {"two words", "tab\there", "$(touch /tmp/qx-never)", "`id`", "a;b", "x && y", "|", "*",
                        "'quoted'", "\"dq\"", "back\\slash", "", "  padded  ", "~", "$HOME", "Grüße"};
    Lines script = {"args"};
    script.insert(script.end(), args.begin(), args.end());
    Result r = RunToEnd(Helper(script));
    EXPECT_EQ(r.lines, args);
    EXPECT_EQ(r.code, 0);
    // A shell would have run the $(touch ...) argument and left this file behind.
    EXPECT_FALSE(std::filesystem::exists("/tmp/qx-never"));
}

TEST(Command, TheChildGetsTheCallersEnvironmentWithTheAdditions) {
    QxTest::ScopedEnv lang("LANG", "de_DE.UTF-8");
    QxTest::ScopedEnv mine("QX_CMD_TEST_VAR", "kept");
    // Covers the three cases: LANG is inherited but overridden, QX_CMD_TEST_VAR is inherited as it
    // is, and QX_ADDED is put twice, where the later value counts.
    Command_t command = Helper({"env", "LANG", "env", "QX_CMD_TEST_VAR", "env", "QX_ADDED"});
    command.PutEnv("LANG", "C");
    command.PutEnv("QX_ADDED", "first");
    command.PutEnv("QX_ADDED", "second");
    EXPECT_EQ(RunToEnd(command).lines, (Lines{"C", "kept", "second"}));
    EXPECT_EQ(String_t(std::getenv("LANG")), String_t("de_DE.UTF-8")) << "the caller's own environment is untouched";
}

TEST(Command, InputAndErrorGoToTheNullDevice) {
    // The text sent to stderr must not turn up in the piped output, and the 0 comes from the stdin
    // step, which finds nothing to read.
    Result r = RunToEnd(Helper({"stdin", "stderr", "not in the output", "print", "out"}));
    EXPECT_EQ(r.lines, (Lines{"0", "out"}));
}

TEST(Command, NoDescriptorOfTheCallerReachesTheChild) {
    QxTest::TempDir dir("qxcmd");
    // Stays open across the launch and would be inherited through a plain fork and exec, so the
    // launcher has to keep it from the child.
    const int fd = ::open((dir.Path() / "leak").c_str(), O_CREAT | O_WRONLY, 0600);  // no O_CLOEXEC
    ASSERT_GE(fd, 0);
    Result r = RunToEnd(Helper({"fds"}));
    ::close(fd);
    EXPECT_EQ(r.lines, (Lines{""}));
}

TEST(Command, ExitCodes) {
    // A command ended by a signal is reported as 128 plus the signal number, as shells do: signal
    // 15 gives 143.
    const struct {
        Lines script;
        int code;
    } cases[] = {
        {{"print", "x"}, 0},
        {{"print", "x", "exit", "1"}, 1},
        {{"exit", "7"}, 7},
        {{"signal", "15"}, 128 + 15},
    };
    for (const auto& c : cases) {
        QxMubCmd::Process_t process = Helper(c.script).Execute();
        EXPECT_EQ(process.WaitFor(), c.code) << c.script[0];
        // The system hands out a child's status only once, so Process_t has to remember the code
        // for the second call.
        EXPECT_EQ(process.WaitFor(), c.code) << "asked again";
    }
}

TEST(Command, WaitingWithoutReadingAllTheOutputCannotBlockOnAFullPipe) {
    // Each line is 99 characters and a line break, so 20000 lines make 2,000,000 bytes, far more
    // than a pipe holds. Only one line is read here; if WaitFor did not drain the rest, the helper
    // would block in its write and never reach exit 3.
    QxMubCmd::Process_t process = Helper({"flood", "20000", "exit", "3"}).Execute();  // about 2 MB
    QxMubIo::DataInputStream_t in(process.GetInputStream());
    EXPECT_EQ(in.ReadLine().Str(), std::string(99, 'x'));
    EXPECT_EQ(process.WaitFor(), 3);
}

TEST(Command, ACommandPastItsTimeLimitIsStopped) {
    {
        Command_t command = Helper({"print", "early", "sleep", "600000"});
        command.SetTimeLimit(200);
        QxMubCmd::Process_t process = command.Execute();
        QxMubIo::DataInputStream_t in(process.GetInputStream());
        EXPECT_EQ(in.ReadLine().Str(), "early");
        // The helper is asleep with its pipe open, so neither data nor an end of file can end this
        // read; only the time limit can.
        EXPECT_THROW(in.ReadLine(), QxMubIo::IOException_t);
        EXPECT_THROW(process.WaitFor(), QxMubIo::IOException_t) << "a stopped command has no exit code";
    }
    {
        // Without a pipe there is no read that could notice the limit, so WaitFor has to enforce
        // it alone.
        Command_t command(std::vector<String_t>{String_t(QX_CMD_HELPER), "sleep", "600000"}, false);  // output not piped
        command.SetTimeLimit(200);
        QxMubCmd::Process_t process = command.Execute();
        try {
            process.WaitFor();
            ADD_FAILURE() << "no time limit";
        } catch (const QxMubIo::IOException_t& e) {
            EXPECT_NE(std::string(e.what()).find("did not end within 200 ms"), std::string::npos) << e.what();
        }
    }
}

// The pipe never runs dry for these writers: the limit must hold anyway,
// while reading and while WaitFor discards the rest.
TEST(Command, ACommandThatKeepsPrintingIsStoppedAtItsTimeLimit) {
    // readFirst decides where the limit has to strike: inside ReadLine when true, inside WaitFor
    // when false.
    struct Case {
        const char* name;
        std::vector<std::string> script;
        bool readFirst;
        bool slowReader;  // the pipe is never found empty
    } cases[] = {
        {"trickle, read", {"trickle", "1"}, true, false},
        {"spew, read slowly", {"spew"}, true, true},
        {"spew, discarded by WaitFor", {"spew"}, false, false},
    };
    for (const Case& c : cases) {
        Command_t command = Helper(c.script);
        command.SetTimeLimit(300);
        const auto start = std::chrono::steady_clock::now();
        QxMubCmd::Process_t process = command.Execute();
        try {
            if (c.readFirst) {
                QxMubIo::DataInputStream_t in(process.GetInputStream());
                // Leaves only by an exception. The one for the time limit goes to the handler
                // below, so WaitFor is not reached in the cases that read first.
                for (;;) {
                    in.ReadLine();
                    // The pause lets the writer get ahead. A limit that was checked only when the
                    // pipe is empty would then never take effect.
                    if (c.slowReader) std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            process.WaitFor();
            ADD_FAILURE() << c.name << ": no time limit";
        } catch (const QxMubIo::IOException_t& e) {
            EXPECT_NE(std::string(e.what()).find("did not end within 300 ms"), std::string::npos) << e.what();
        }
        // Generous: the point is that it ends at all, near its limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    }
}

TEST(Command, ACommandStillRunningIsStoppedWhenItsProcessGoes) {
    // Would wait ten minutes if the process object waited for the command.
    Command_t command = Helper({"sleep", "600000"});
    // Takes the time limit out of play, so that the stop can only come from the destruction of the
    // process object in the next block.
    command.SetTimeLimit(0);
    { QxMubCmd::Process_t process = command.Execute(); }
    SUCCEED();
}

TEST(Command, ABareProgramNameIsLookedUpAlongThePathOnlyWhenAsked) {
    const std::filesystem::path helper(QX_CMD_HELPER);
    // PATH holds the helper's directory alone, so the bare name can be found there. The same
    // argument vector then fails without the search, which shows that the flag makes the
    // difference.
    QxTest::ScopedEnv path("PATH", helper.parent_path().string());
    const std::vector<String_t> argv{String_t(helper.filename().string()), "print", "found"};
    Command_t searched(argv, true);
    searched.Redirect(QxMubCmd::STREAM_STDOUT, QxMubCmd::REDIRECT_PIPE);
    EXPECT_EQ(RunToEnd(searched).lines, (Lines{"found"}));
    EXPECT_THROW(Command_t(argv, false).Execute(), QxMubIo::IOException_t);
}

TEST(Command, AProgramThatCannotBeStartedIsAnIOError) {
    // A failed start comes out of Execute as an exception in the caller, not as an exit code of a
    // child.
    EXPECT_THROW(Command_t(std::vector<String_t>{"/nonexistent/qx-program"}, false).Execute(), QxMubIo::IOException_t);
    EXPECT_THROW(Command_t(std::vector<String_t>{"qx-no-such-program-anywhere"}, true).Execute(),
                 QxMubIo::IOException_t);
}

TEST(Command, ArgumentsThatWouldNotReachTheProgramAsGivenAreRefused) {
    using Argv = std::vector<String_t>;
    // The constructor itself refuses these, so nothing is started and /bin/prog need not exist.
    EXPECT_THROW(Command_t(Argv{}, true), QxMubMsg::IllegalArgumentError_t);
    EXPECT_THROW(Command_t(Argv{""}, true), QxMubMsg::IllegalArgumentError_t);
    // Arguments reach a program as NUL-terminated strings, so this one would arrive as just "a".
    // The length 3 keeps the NUL inside the string.
    EXPECT_THROW(Command_t(Argv{"/bin/prog", String_t(std::string("a\0b", 3))}, true), QxMubMsg::IllegalArgumentError_t);

    Command_t command(Argv{"/bin/prog"}, true);
    EXPECT_THROW(command.Redirect(QxMubCmd::STREAM_STDERR, QxMubCmd::REDIRECT_PIPE), QxMubMsg::IllegalArgumentError_t);
    EXPECT_THROW(command.Redirect(QxMubCmd::STREAM_STDIN, QxMubCmd::REDIRECT_PIPE), QxMubMsg::IllegalArgumentError_t);
    EXPECT_THROW(command.Redirect(QxMubCmd::STREAM_STDOUT, static_cast<QxMubCmd::Redirect_e>(0)),
                 QxMubMsg::IllegalArgumentError_t);
    // The environment holds entries of the form NAME=value: the name A=B with the value x would
    // become A=B=x and be read as A with the value B=x.
    for (const char* name : {"", "A=B"}) EXPECT_THROW(command.PutEnv(name, "x"), QxMubMsg::IllegalArgumentError_t);
    EXPECT_THROW(command.SetTimeLimit(-1), QxMubMsg::IllegalArgumentError_t);
}

}  // namespace
