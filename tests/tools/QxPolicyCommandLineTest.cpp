// qxpolicy in-process, where no node is needed: what the command line
// refuses, the help of each command, the selection it builds, the list
// table, and how failures become lines and exit codes.

#include "CommandLine.h"
#include "ErrorReport.h"
#include "ExitCode.h"
#include "PolicyTable.h"
#include "PolicyTool.h"
#include "SelectionOptions.h"

#include <QxConf/ConfException.h>
#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/SelectionImpl.h>
#include <QxConf/TransferException.h>

#include <QxSecAuth/NotAuthorizedException.h>

#include <QxMub/ConnectException_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IOException_t.h>

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace QxPolicyTool;
using QxMubStr::String_t;

// What one in-process run leaves behind: its exit code and the text of each stream, kept apart so
// that tests can check which of the two a message went to.
struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// The tool writes to the streams it is given, so no process has to be started to capture its
// output. Each call makes a new tool, so nothing kept in a tool object reaches the next run.
ToolRun RunTool(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    PolicyTool tool(out, err);
    const int code = tool.Run(args);
    return {code, out.str(), err.str()};
}

// Points the data root at a new temporary directory, so the settings of the machine running the
// tests stay out of it. The directory is declared first because the variable's value is taken from
// it.
class QxPolicyCommandLine : public ::testing::Test {
protected:
    QxTest::TempDir m_root{"qxpolicycli"};
    QxTest::ScopedEnv m_env{"QX_DATA_DIR", m_root.Path().string()};
};

TEST_F(QxPolicyCommandLine, RefusesLinesItCannotRun) {
    // Each row is a command line and a part of the message it must cause. A part is enough, so
    // rows for values refused by the library name only the message id, such as "conf-151". The
    // host "h" is never meant to be reached: these lines have to fail before any connection is
    // tried.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"frobnicate", "h"}, "unknown command 'frobnicate'"},
        {{"--all"}, "a command comes first"},
        {{"enable", "h"}, "'enable' needs a selection"},
        {{"remove", "h"}, "'remove' needs a selection"},
        {{"enable", "h", "--all", "--id", "x"}, "--all and --id do not go together"},
        {{"enable", "h", "--type", "t", "--owner", "o"}, "do not go together"},
        {{"enable", "h", "--name", "a", "--type", "t", "--owner", "o"}, "do not go together"},
        {{"enable", "h", "--id", "a", "--id", "b"}, "'--id' is given twice"},
        {{"enable", "h", "--id"}, "'--id' needs a value"},
        {{"enable", "h", "--all=yes"}, "'--all' takes no value"},
        {{"enable", "h", "--package", "p", "--all"}, "does not take the option '--package'"},
        {{"install", "h"}, "'install' needs HOST FILE..."},
        {{"install", "h", "f_header.xml", "--all"}, "does not take the option '--all'"},
        {{"enable", "h", "extra", "--all"}, "too many arguments for 'enable': extra"},
        {{"add-attribute", "h", "name", "--all"}, "'add-attribute' needs HOST NAME VALUE SELECTION"},
        {{"add-category", "h", "   ", "--all"}, "conf-151"},
        {{"remove-category", "h", "", "--all"}, "conf-152"},
        {{"add-attribute", "h", "a=b", "v", "--all"}, "conf-71"},
        {{"remove-attribute", "h", "a", "", "--all"}, "conf-70"},
        {{"enable", "h", "--attribute", "=v"}, "conf-70"},
        {{"enable", "  ", "--all"}, "conf-129"},
        {{"enable", "bad/host", "--all"}, "conf-129"},
        {{"sign"}, "'sign' needs FILE..."},
        {{"sign", "f", "--target-id", "x"}, "does not take the option '--target-id'"},
        {{"settings"}, "'settings' needs get, set or clear"},
        {{"settings", "put", "h"}, "unknown settings command 'put'"},
        {{"settings", "set", "h", "ns"}, "'settings set' needs HOST NAMESPACE KEY=VALUE..."},
        {{"settings", "set", "h", "ns", "novalue"}, "'novalue' is not KEY=VALUE"},
        {{"settings", "set", "h", "ns", "=v"}, "'=v' is not KEY=VALUE"},
        {{"settings", "clear", "h", "ns", "k", "more"}, "too many arguments"},
    };
    for (const auto& c : cases) {
        // Names the arguments of the row in a failure, since all rows share the same checks.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.code, kExitUsage);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Whatever the mistake, the message ends by quoting a help command; the closing quote is
        // part of the text searched for.
        EXPECT_NE(run.err.find("--help'"), std::string::npos) << "points to the help: " << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(QxPolicyCommandLine, EveryCommandHasItsHelp) {
    // Runs over the program's own command table, so a command added there is checked without a
    // change here.
    for (const auto& command : Commands()) {
        SCOPED_TRACE(command.name);
        std::vector<std::string> args;
        // A name may be two words: "settings get" becomes the arguments "settings", "get",
        // "--help", while "sign" becomes "sign", "--help".
        std::istringstream words(command.name);
        for (std::string w; words >> w;) args.push_back(w);
        args.push_back("--help");
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.code, kExitDone);
        EXPECT_EQ(run.out.rfind(std::string("Usage: qxpolicy ") + command.name + " " + command.synopsis, 0), 0u)
            << run.out;
        EXPECT_NE(run.out.find(command.details), std::string::npos);
        // Compares two truth values, so it fails both when a command that takes a selection does
        // not explain it and when one that takes none mentions it. The check for --target-id works
        // the same way.
        EXPECT_EQ(run.out.find("--attribute NAME[=VALUE]") != std::string::npos,
                  (command.options & kSelectionOptions) != 0);
        EXPECT_EQ(run.out.find("--target-id ID") != std::string::npos, (command.options & kTargetIdOption) != 0);
        EXPECT_NE(run.out.find("Exit codes: 0 done"), std::string::npos);
        EXPECT_EQ(run.err, "");
        // The "help" command must print the same text as the option. For two words, "help settings
        // get" is compared with the run above. For one word args has only two elements, so "help
        // sign --help" is compared with "sign --help".
        EXPECT_EQ(RunTool({"help", args[0], args.size() > 2 ? args[1] : "--help"}).out,
                  args.size() > 2 ? run.out : RunTool({args[0], "--help"}).out);
    }
    const ToolRun general = RunTool({"--help"});
    EXPECT_EQ(general.code, kExitDone);
    // The general help has to list every command with its synopsis, so none can be added to the
    // table and stay unmentioned.
    for (const auto& command : Commands())
        EXPECT_NE(general.out.find(std::string("  ") + command.name + " " + command.synopsis), std::string::npos)
            << command.name;
    // "settings" is only the first word of several commands, so its help is expected to show the
    // whole group.
    const ToolRun settings = RunTool({"settings", "--help"});
    EXPECT_EQ(settings.code, kExitDone);
    EXPECT_NE(settings.out.find("qxpolicy settings clear HOST NAMESPACE [KEY]"), std::string::npos);

    // An empty command line prints the same help, but on standard error and with the usage code,
    // as nothing was asked for.
    const ToolRun nothing = RunTool({});
    EXPECT_EQ(nothing.code, kExitUsage);
    EXPECT_EQ(nothing.out, "");
    EXPECT_EQ(nothing.err, general.out) << "without a command the help explains the usage error";
}

TEST_F(QxPolicyCommandLine, SelectionOptionsMakeTheSelection) {
    // The values show how input is normalised: ids and type names become lower case ("Pol-1" gives
    // "pol-1"), while names keep theirs. Two criteria are joined by an equals sign in a fixed
    // order: type before name on the command line still gives "Disk=logfile". Both "--type X" and
    // "--type=X" are accepted.
    const struct {
        std::vector<std::string> options;
        QxConf::SelectionKind kind;
        const char* value;
    } cases[] = {
        {{}, QxConf::SelectAll, ""},
        {{"--all"}, QxConf::SelectAll, ""},
        {{"--id", "Pol-1"}, QxConf::SelectPolicyId, "pol-1"},
        {{"--name", "Disk space"}, QxConf::SelectPolicyName, "Disk space"},
        {{"--type", "LogFile"}, QxConf::SelectPolicyTypeName, "logfile"},
        {{"--type=LogFile", "--name=Disk"}, QxConf::SelectNameAndTypeName, "Disk=logfile"},
        {{"--category", "db"}, QxConf::SelectCategory, "db"},
        {{"--owner", "ops"}, QxConf::SelectOwner, "ops"},
        {{"--owner", "ops", "--name", "Disk"}, QxConf::SelectOwnerAndName, "ops=Disk"},
        {{"--attribute", "color"}, QxConf::SelectAttributeName, "color"},
        {{"--attribute", "color=blue"}, QxConf::SelectAttributeNameAndValue, "color=blue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        // "list" is used because it may go without a selection, which the first row needs;
        // "enable" would refuse it. The host is only parsed here, not contacted.
        std::vector<std::string> args = {"list", "node7"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const QxConf::Selection selection = SelectionOf(ParseCommandLine(args));
        EXPECT_EQ(selection.GetImpl().GetKind(), c.kind);
        EXPECT_EQ(selection.GetImpl().GetValue().Str(), c.value);
    }
    // After "--" every word is an argument, even one that looks like an option.
    const Invocation dashed = ParseCommandLine({"set-owner", "node7", "--all", "--", "--odd-owner"});
    EXPECT_EQ(dashed.arguments, (std::vector<std::string>{"node7", "--odd-owner"}));
}

// Makes a policy header with a fixed type and version. Owner and categories stay unset, so a test
// that adds none sees how the table shows empty cells.
QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> Header(const char* id, const char* name, const char* status) {
    QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> h(new QxConf::PolicyHeaderImpl());
    h->SetContainerId(id);
    h->SetName(name);
    h->SetTypeName("logfile");
    h->SetVersion("1.0");
    h->SetStatus(status);
    return h;
}

TEST_F(QxPolicyCommandLine, TheListTableIsAligned) {
    QxConf::PolicyContainer listed;
    auto a = Header("pol-a", "Disk space", "enabled");
    a->SetOwner("ops");
    // The second call adds to the first and does not replace it: the row is expected to show
    // "storage,db", in the order of the calls.
    a->SetCategory("storage");
    a->SetCategory("db");
    // The literal is split because "f" is a hexadecimal digit and would otherwise be read as part
    // of the escape before it. The name takes 8 bytes but 7 display positions, so padding by byte
    // count would shift the columns after it.
    auto b = Header("pol-bb", "Pr\xc3\xbc" "fung", "disabled");
    auto c = Header("pol-c", "two\nlines", "enabled");
    // The container is handed plain pointers, while a, b and c hold their references until the
    // test ends.
    for (auto* h : {a.Get(), b.Get(), c.Get()}) listed.GetImpl()->Add(h);

    std::ostringstream out;
    PolicyTable(listed).Write(out);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The heading and three rows: a name with a raw line break would make a fifth line. The check
    // has to stop the test, as the lines are indexed below.
    ASSERT_EQ(lines.size(), 4u) << out.str();
    EXPECT_EQ(lines[0].rfind("ID", 0), 0u);
    EXPECT_NE(lines[1].find("storage,db"), std::string::npos);
    EXPECT_NE(lines[2].find("disabled  -"), std::string::npos) << "no owner: " << lines[2];
    EXPECT_EQ(lines[2].back(), '-') << "no categories: " << lines[2];
    EXPECT_NE(lines[3].find("two\\nlines"), std::string::npos) << "a line break is shown, not obeyed";
    // Every column starts at the same display position on every line.
    const auto columnStarts = [](const std::string& line) {
        std::vector<std::size_t> starts;
        std::size_t position = 0;
        bool inGap = true;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // In UTF-8 the bytes after the first of a character have the top bits 10. They are
            // skipped before position is advanced, so a character counts once however many bytes
            // it has.
            const bool continuation = (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80;
            if (continuation) continue;
            if (line[i] != ' ' && inGap && (i == 0 || line.compare(i - 2, 2, "  ") == 0)) starts.push_back(position);
            inGap = line[i] == ' ';
            ++position;
        }
        return starts;
    };
    const auto heading = columnStarts(lines[0]);
    EXPECT_EQ(heading.size(), 7u);
    // Equal lists also mean that each row fills all seven columns, which holds only because an
    // empty cell is shown as "-".
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(columnStarts(lines[i]), heading) << lines[i];
}

TEST_F(QxPolicyCommandLine, FailuresBecomeLinesAndExitCodes) {
    const auto msg = [](const char* text) { return QxMubMsg::CreateError_t(String_t(text)); };
    // Each row throws through a function, so the exception keeps its concrete type until it is
    // reported. Several types share a code: a script learns what kind of outcome it was, and the
    // text tells the rest.
    const struct {
        const char* what;
        std::function<void()> raise;
        int code;
    } cases[] = {
        {"rights", [&] { throw QxSecAuth::NotAuthorizedException(msg("refused")); }, kExitRefused},
        {"nothing installed", [&] { throw QxConf::NoPoliciesInstalledError(msg("none")); }, kExitNotFound},
        {"nothing selected", [&] { throw QxConf::PolicyNotFoundError(msg("none")); }, kExitNotFound},
        {"nothing to do", [&] { throw QxConf::NoPolicyOperation(msg("done")); }, kExitNothingToDo},
        {"argument", [&] { throw QxMubMsg::IllegalArgumentError_t(msg("bad")); }, kExitUsage},
        {"remote error", [&] { throw QxConf::PolicyRemoteException(msg("remote")); }, kExitFailed},
        {"connection", [&] { throw QxMubNet::ConnectException_t(msg("down")); }, kExitFailed},
        {"reserved identity",
         [&] {
             // The same type as in the row before, but with another expected code: the text must
             // decide here, because the other side answered and refused the caller.
             throw QxMubNet::ConnectException_t(
                 msg("The call failed with SOAP fault 'SOAP-ENV:Client': Error tlk-9: A remote caller may not "
                     "present the identity 'conf.cluster'."));
         },
         kExitRefused},
        {"file", [&] { throw QxMubIo::IOException_t(msg("io")); }, kExitFailed},
        {"other", [&] { throw std::runtime_error("odd"); }, kExitFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream err;
        // Called before every row, so that the result of one does not depend on the rows that ran
        // before it.
        ForgetTlsFailures();
        // Stays -1 if the row throws nothing; the text is then empty as well, and the prefix check
        // below fails.
        int code = -1;
        try {
            c.raise();
        } catch (...) {
            // Works on the exception being handled, so it has to be called inside the catch block.
            code = ReportCurrentException(err);
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(err.str().rfind("qxpolicy: ", 0), 0u) << err.str();
    }

    // One line per message; the node's text keeps its lines, each shown safely.
    QxMubMsg::Message_t top = QxMubMsg::CreateError_t(String_t("Policy operation is not allowed on host '%1'."))
                              << "node7";
    // Stands for text sent by a node: two lines, the second with an escape character that a
    // terminal would otherwise act on.
    top.AddDetails(QxMubMsg::CreateMessage_t(String_t("line one\nline two\x1b[2J")));
    std::ostringstream err;
    try {
        throw QxSecAuth::NotAuthorizedException(top);
    } catch (...) {
        EXPECT_EQ(ReportCurrentException(err), kExitRefused);
    }
    // The details follow the message, indented by two spaces, and each line has the program's
    // prefix. Unlike in the list table, a line break does split the text here; the escape
    // character is written out as "\x1b".
    EXPECT_EQ(err.str(),
              "qxpolicy: Error: Policy operation is not allowed on host 'node7'.\n"
              "qxpolicy:   line one\n"
              "qxpolicy:   line two\\x1b[2J\n");
}

}  // namespace
