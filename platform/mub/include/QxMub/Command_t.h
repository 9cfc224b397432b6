#pragma once
// One program to run: its argument vector, where its standard streams go,
// what it gets in its environment beyond the caller's, and how long it may
// take. No command interpreter ever reads the arguments: each element
// reaches the program as one argument, whatever it holds.
//
//   QxMubCmd::Command_t cmd({"/usr/bin/prog", "-s", groupName}, true);
//   cmd.Redirect(QxMubCmd::STREAM_STDOUT, QxMubCmd::REDIRECT_PIPE);
//   cmd.PutEnv("LANG", "C");
//   QxMubCmd::Process_t process = cmd.Execute();
//
// Every stream goes to the null device unless redirected; only standard
// output can be a pipe. A new command has the default time limit.

#include <QxMub/String_t.h>

#include <utility>
#include <vector>

namespace QxMubCmd {

class Process_t;

enum Stream_e : int { STREAM_STDIN = 0, STREAM_STDOUT = 1, STREAM_STDERR = 2 };
enum Redirect_e : int { REDIRECT_NULL = 1, REDIRECT_PIPE = 2 };

class Command_t {
public:
    static constexpr int kDefaultTimeLimitMs = 60000;

    // argv[0] names the program: a path, or with searchPath a name without
    // "/" looked up along PATH. An empty vector or program, or an element
    // holding a NUL character, is an IllegalArgumentError_t.
    Command_t(std::vector<QxMubStr::String_t> argv, bool searchPath);

    // A pipe for any stream but standard output, or a mode or stream
    // outside the enumerations, is an IllegalArgumentError_t.
    void Redirect(Stream_e stream, Redirect_e mode);
    // Adds or replaces a variable of the child's environment, which is the
    // caller's otherwise. A name that is empty or holds "=" or NUL is an
    // IllegalArgumentError_t.
    void PutEnv(const QxMubStr::String_t& name, const QxMubStr::String_t& value);
    // Milliseconds from the start until the command must have ended;
    // 0 for none. Past it the command is killed (see Process_t).
    void SetTimeLimit(int milliseconds);

    // Starts the command through the launcher in use (Launcher_i.h).
    // Raises QxMubIo::IOException_t when it cannot be started.
    Process_t Execute() const;

    const std::vector<QxMubStr::String_t>& GetArgv() const { return m_argv; }
    bool GetSearchPath() const { return m_searchPath; }
    Redirect_e GetRedirect(Stream_e stream) const { return m_redirects[stream]; }
    const std::vector<std::pair<QxMubStr::String_t, QxMubStr::String_t>>& GetEnv() const { return m_env; }
    int GetTimeLimit() const { return m_timeLimitMs; }
    // The arguments joined by blanks, for messages and traces.
    QxMubStr::String_t GetText() const { return TextOf(m_argv); }
    static QxMubStr::String_t TextOf(const std::vector<QxMubStr::String_t>& argv);

private:
    std::vector<QxMubStr::String_t> m_argv;
    bool m_searchPath;
    Redirect_e m_redirects[3] = {REDIRECT_NULL, REDIRECT_NULL, REDIRECT_NULL};
    std::vector<std::pair<QxMubStr::String_t, QxMubStr::String_t>> m_env;
    int m_timeLimitMs = kDefaultTimeLimitMs;
};

}  // namespace QxMubCmd
