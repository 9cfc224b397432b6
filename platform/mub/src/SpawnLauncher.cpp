// The real launcher: posix_spawn of the program itself, never a shell.
// The child gets /dev/null for every stream that is not piped, the
// caller's environment with the command's additions, default signal
// dispositions and an empty signal mask, no descriptor of ours but its
// three streams, and a process group of its own, so that a command past
// its time limit is killed together with what it started.

#include <QxMub/Command_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/Launcher_i.h>

#include "Raise.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

// Starts a command as a child process and returns an object through which its output is read and
// its end awaited. GetLauncher gives the replacement set with SetLauncher, or else the built-in
// launcher. Launch prepares streams, signals, arguments and environment, spawns, and hands the pid
// and the pipe's read end to a SpawnedProcess. PipeStream and WaitFor both take the output through
// ReadOutput, which enforces the deadline. Once m_reaped is set, the pid is neither signalled nor
// waited for again.
extern char** environ;

namespace QxMubCmd {

using QxMubInternal::ErrnoText;
using QxMubInternal::Raise;
using QxMubStr::String_t;
using Clock = std::chrono::steady_clock;

Launcher_i::~Launcher_i() = default;

namespace {

const char kNullDevice[] = "/dev/null";

// The caller's environment with the command's variables put in.
std::vector<std::string> ChildEnvironment(const Command_t& command) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        // An entry without '=' counts as a name in full, since find then gives npos and substr
        // takes everything.
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // An inherited variable that the command sets as well is left out, so that the child does
        // not get two entries of one name. With HOME=/a inherited and HOME=/b set by the command,
        // just HOME=/b is passed on.
        for (const auto& [n, v] : command.GetEnv()) replaced = replaced || n.Str() == name;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [name, value] : command.GetEnv()) env.push_back(name.Str() + "=" + value.Str());
    return env;
}

// The pointers lead into the strings themselves, so texts must outlive the result and stay
// unchanged while it is in use. The null at the end marks the end of the list for the spawn call.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

class Attributes {
public:
    Attributes() { ::posix_spawnattr_init(&m_attr); }
    ~Attributes() { ::posix_spawnattr_destroy(&m_attr); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    posix_spawnattr_t* Get() { return &m_attr; }

private:
    posix_spawnattr_t m_attr;
};

// Sole owner of a descriptor, with -1 for none. It cannot be copied, because two owners would
// close the same number twice, the second time perhaps after it was given to another file.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    // Gives up ownership without closing; the destructor then finds -1 and does nothing.
    int Release() { return std::exchange(m_fd, -1); }
    void Reset(int fd) {
        Close();
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

class SpawnedProcess;

// The piped standard output, read in pieces (line readers ask for one
// byte at a time) and never past the command's deadline.
class PipeStream : public QxMubIo::InputStream_t {
public:
    explicit PipeStream(SpawnedProcess& process) : m_process(process) {}
    using InputStream_t::Read;
    long Read(void* buffer, std::size_t length) override;

private:
    // The stream is itself a member of this process object, so it must not be used after the
    // process is gone.
    SpawnedProcess& m_process;
    char m_buffer[4096];
    // The bytes from m_pos up to m_end are still unread; when the two are equal a refill is due.
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

class SpawnedProcess : public Process_i {
public:
    // Takes ownership of outFd, where -1 means that the output is not piped. The time limit counts
    // from here, just after the spawn, and a limit of 0 or less means none.
    SpawnedProcess(pid_t pid, int outFd, const Command_t& command)
        : m_pid(pid), m_out(outFd), m_text(command.GetText()), m_limitMs(command.GetTimeLimit()), m_stream(*this) {
        if (m_limitMs > 0) m_deadline = Clock::now() + std::chrono::milliseconds(m_limitMs);
    }

    ~SpawnedProcess() override {
        // An object dropped before WaitFor has finished stops its command, which would otherwise
        // run on and remain a zombie after its end.
        if (!m_reaped) Kill();
    }

    QxMubIo::InputStream_t& GetInputStream() override { return m_stream; }

    int WaitFor() override {
        // Asked before m_reaped, because Kill sets that one too: after a timeout each further call
        // raises the same error rather than returning an exit code.
        if (m_timedOut) RaiseTimedOut();
        if (m_reaped) return m_exitCode;
        char discard[4096];
        // The output is drained before the wait, since a child blocked on a full pipe would never
        // exit. What was not read through the stream by now is lost.
        while (ReadOutput(discard, sizeof discard) > 0) {
        }
        m_out.Close();
        for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
            int status = 0;
            // Without a deadline waitpid may block. With one it returns 0 while the child runs,
            // and the loop asks again after 1, 2, 4, 8, 16, 32 and then 50 ms each time, cut short
            // where the deadline is nearer.
            const pid_t rc = ::waitpid(m_pid, &status, m_deadline ? WNOHANG : 0);
            if (rc == m_pid) return Reaped(status);
            if (rc < 0 && errno != EINTR) {
                // Saved at once, because building the message may change errno.
                const int error = errno;
                m_reaped = true;  // not ours to wait for any more
                Raise<QxMubIo::IOException_t>("Waiting for the command '%1' failed: %2", {m_text, ErrnoText(error)});
            }
            if (rc == 0) {
                // The result 0 comes only with WNOHANG, so m_deadline is set here.
                if (Clock::now() >= *m_deadline) Expire();
                std::this_thread::sleep_for(std::min(pause, RemainingUntilDeadline()));
            }
        }
    }

    // Up to length bytes of the output; 0 at its end.
    long ReadOutput(char* buffer, std::size_t length) {
        if (m_timedOut) RaiseTimedOut();
        // Without a pipe, or once WaitFor has closed it, the output reads as ended.
        if (m_out.Get() < 0) return 0;
        for (;;) {
            // Checked before every read, not only when the pipe runs dry:
            // a command that never stops printing must still be stopped.
            if (m_deadline && Clock::now() >= *m_deadline) Expire();
            pollfd p{m_out.Get(), POLLIN, 0};
            const int timeout = m_deadline ? static_cast<int>(RemainingUntilDeadline().count()) : -1;
            const int ready = ::poll(&p, 1, timeout);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) {
                const int error = errno;
                Raise<QxMubIo::IOException_t>("Reading the output of the command '%1' failed: %2",
                                              {m_text, ErrnoText(error)});
            }
            if (ready == 0) continue;  // the deadline, checked above
            // Poll also returns when all write ends are closed; read then gives 0, the end of the
            // output.
            const ssize_t n = ::read(m_out.Get(), buffer, length);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int error = errno;
                Raise<QxMubIo::IOException_t>("Reading the output of the command '%1' failed: %2",
                                              {m_text, ErrnoText(error)});
            }
            return static_cast<long>(n);
        }
    }

private:
    std::chrono::milliseconds RemainingUntilDeadline() const {
        // Rounded up, so that 0.4 ms left becomes a wait of 1 ms; rounded down it would be 0, and
        // the poll loop would spin until the deadline. A deadline already past gives 0, since a
        // negative timeout would make poll wait without limit.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - Clock::now());
        return std::max(left, std::chrono::milliseconds(0));
    }

    int Reaped(int status) {
        m_reaped = true;
        // A normal exit gives its own status, death by a signal gives 128 plus its number as in
        // shells: SIGKILL is 9 and gives 137.
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
        return m_exitCode;
    }

    [[noreturn]] void Expire() {
        m_timedOut = true;
        Kill();
        RaiseTimedOut();
    }

    [[noreturn]] void RaiseTimedOut() const {
        Raise<QxMubIo::IOException_t>("The command '%1' did not end within %2 ms and was stopped.",
                                      {m_text, QxMubStr::NumToStr(m_limitMs)});
    }

    // The whole process group, then the child itself in case it left the group.
    void Kill() {
        // Closing the pipe first also makes a later ReadOutput find no descriptor.
        m_out.Close();
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
        int status = 0;
        // The killed child stays a zombie until it is waited for. An interrupted wait is taken up
        // again, and another error ends the loop.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
    }

    pid_t m_pid;
    Fd m_out;
    String_t m_text;
    int m_limitMs;
    std::optional<Clock::time_point> m_deadline;
    bool m_reaped = false;
    bool m_timedOut = false;
    int m_exitCode = 0;
    PipeStream m_stream;
};

// Refills the buffer only when it is empty, so a call may return fewer bytes than asked: with 10
// left, a request for 100 gives 10. The end is -1 here, though ReadOutput reports it as 0, because
// 0 is the answer to a length of 0.
long PipeStream::Read(void* buffer, std::size_t length) {
    if (length == 0) return 0;
    if (m_pos == m_end) {
        const long n = m_process.ReadOutput(m_buffer, sizeof m_buffer);
        if (n <= 0) return -1;
        m_pos = 0;
        m_end = static_cast<std::size_t>(n);
    }
    const std::size_t count = std::min(length, m_end - m_pos);
    std::copy_n(m_buffer + m_pos, count, static_cast<char*>(buffer));
    m_pos += count;
    return static_cast<long>(count);
}

[[noreturn]] void RaiseNotStarted(const Command_t& command, int error) {
    Raise<QxMubIo::IOException_t>("The command '%1' could not be started: %2", {command.GetText(), ErrnoText(error)});
}

class SpawnLauncher : public Launcher_i {
public:
    std::unique_ptr<Process_i> Launch(const Command_t& command) override {
        const bool piped = command.GetRedirect(STREAM_STDOUT) == REDIRECT_PIPE;
        // Held in Fd objects so that both ends are closed if anything below throws.
        Fd readEnd, writeEnd;
        if (piped) {
            int fds[2];
            // With O_CLOEXEC a child started elsewhere in the process does not inherit the ends; a
            // stray copy of the write end would hold back the end of the output. The copy that
            // dup2 makes for the child's stdout does not carry the flag.
            if (::pipe2(fds, O_CLOEXEC) != 0) RaiseNotStarted(command, errno);
            readEnd.Reset(fds[0]);
            writeEnd.Reset(fds[1]);
        }

        // The child carries these actions out in the order they are added, so closing the higher
        // descriptors must come last, after dup2 has used the pipe's write end.
        FileActions actions;
        ::posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, kNullDevice, O_RDONLY, 0);
        if (piped) {
            ::posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDOUT_FILENO);
        } else {
            ::posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, kNullDevice, O_WRONLY, 0);
        }
        ::posix_spawn_file_actions_addopen(actions.Get(), STDERR_FILENO, kNullDevice, O_WRONLY, 0);
        // Descriptors the rest of the process opened without O_CLOEXEC
        // (sockets, key files) stay with us.
        ::posix_spawn_file_actions_addclosefrom_np(actions.Get(), STDERR_FILENO + 1);

        // Process group 0 makes the child the leader of a new group whose id is its pid, which is
        // why Kill can signal -m_pid. Each attribute takes effect only if its flag is set.
        Attributes attr;
        // Blocked and ignored signals are passed on through exec, so a caller that ignores SIGPIPE
        // would otherwise start commands that ignore it too.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(attr.Get(), &none);
        ::posix_spawnattr_setsigdefault(attr.Get(), &all);
        ::posix_spawnattr_setpgroup(attr.Get(), 0);
        ::posix_spawnattr_setflags(attr.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

        std::vector<std::string> args;
        for (const String_t& a : command.GetArgv()) args.push_back(a.Str());
        std::vector<std::string> env = ChildEnvironment(command);
        std::vector<char*> argv = Pointers(args);
        std::vector<char*> envp = Pointers(env);

        pid_t pid = 0;
        // posix_spawnp looks a name without a slash up in PATH, while posix_spawn takes argv[0] as
        // the path itself.
        const int rc = command.GetSearchPath()
                           ? ::posix_spawnp(&pid, argv[0], actions.Get(), attr.Get(), argv.data(), envp.data())
                           : ::posix_spawn(&pid, argv[0], actions.Get(), attr.Get(), argv.data(), envp.data());
        // The spawn functions return the error number instead of setting errno.
        if (rc != 0) RaiseNotStarted(command, rc);
        writeEnd.Close();  // the child's end: EOF comes when it closes its copy
        return std::make_unique<SpawnedProcess>(pid, piped ? readEnd.Release() : -1, command);
    }
};

SpawnLauncher g_real;
// Not owned: a replacement must live as long as it can still be used. Null selects g_real.
std::atomic<Launcher_i*> g_replacement{nullptr};

}  // namespace

Launcher_i& GetLauncher() {
    Launcher_i* l = g_replacement.load(std::memory_order_acquire);
    return l ? *l : g_real;
}

// Returns the launcher that was replaced, null for the built-in one, so that a caller can put it
// back. The release here pairs with the acquire in GetLauncher, which therefore sees the
// replacement fully built.
Launcher_i* SetLauncher(Launcher_i* launcher) { return g_replacement.exchange(launcher, std::memory_order_acq_rel); }

}  // namespace QxMubCmd
