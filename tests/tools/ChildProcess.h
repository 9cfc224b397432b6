// Runs the programs under test as child processes (posix_spawn, argv, no
// shell) with their own environment, and reads what they print.
//
//   auto r = QxToolTest::RunProgram(QXPOLICY_BIN, {"list", host}, {{"QX_DATA_DIR", root}});
//   r.code, r.out, r.err
//
//   QxToolTest::Background server(QXCONFD_BIN, {}, {{"QX_DATA_DIR", root}});
//   std::string line = server.WaitForLine("listening on", std::chrono::seconds(20));
//   server.Stop();   // SIGTERM, then the exit code
//
// argv[0] is the program's path unless given apart (RunProgramAs).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace QxToolTest {

using Environment = std::map<std::string, std::string>;

struct ProgramResult {
  int code = -1;  // the exit code; 128 + signal when a signal ended it
  std::string out;
  std::string err;
};

namespace detail {

inline std::vector<std::string> EnvironmentWith(const Environment& changes) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) all[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [k, v] : changes) all[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : all) out.push_back(k + "=" + v);
  return out;
}

inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (auto& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

inline int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Starts program with stdin from /dev/null and stdout, stderr to the pipes' write ends.
inline pid_t Spawn(const std::string& program, const std::string& argv0, const std::vector<std::string>& args,
                   const Environment& env, int outFd, int errFd) {
  std::vector<std::string> argv = {argv0};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = EnvironmentWith(env);
  auto argvp = Pointers(argv);
  auto envpp = Pointers(envp);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argvp.data(), envpp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  return pid;
}

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  }
  ~Pipe() { CloseRead(), CloseWrite(); }
  void CloseRead() { if (fds[0] >= 0) ::close(fds[0]); fds[0] = -1; }
  void CloseWrite() { if (fds[1] >= 0) ::close(fds[1]); fds[1] = -1; }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

// Reads what is ready on fd into text; false at the end of the stream.
inline bool ReadSome(int fd, std::string& text) {
  char buffer[4096];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got <= 0) return false;
  text.append(buffer, static_cast<std::size_t>(got));
  return true;
}

}  // namespace detail

// Runs the program to its end, with argv[0] as given, and answers its exit
// code and output.
inline ProgramResult RunProgramAs(const std::string& program, const std::string& argv0,
                                  const std::vector<std::string>& args, const Environment& env = {}) {
  detail::Pipe out;
  detail::Pipe err;
  const pid_t pid = detail::Spawn(program, argv0, args, env, out.fds[1], err.fds[1]);
  out.CloseWrite();
  err.CloseWrite();
  ProgramResult result;
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[2] = {{outOpen ? out.fds[0] : -1, POLLIN, 0}, {errOpen ? err.fds[0] : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP))) outOpen = detail::ReadSome(out.fds[0], result.out);
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP))) errOpen = detail::ReadSome(err.fds[0], result.err);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.code = detail::ExitCodeOf(status);
  return result;
}

inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const Environment& env = {}) {
  return RunProgramAs(program, program, args, env);
}

// A program left running, e.g. a server; killed when the object goes. A
// thread drains its output all along, so it never blocks on a full pipe.
class Background {
 public:
  Background(const std::string& program, const std::vector<std::string>& args, const Environment& env = {}) {
    pid_ = detail::Spawn(program, program, args, env, out_.fds[1], err_.fds[1]);
    out_.CloseWrite();
    err_.CloseWrite();
    drain_ = std::thread([this] { Drain(); });
  }
  ~Background() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Reap();
    }
    if (drain_.joinable()) drain_.join();
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // The first line of standard output that holds text; throws when the
  // program closes its output or the time runs out first.
  std::string WaitForLine(const std::string& text, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string found;
    const bool ok = changed_.wait_for(lock, limit, [&] {
      std::size_t start = 0;
      for (std::size_t end; (end = out_text_.find('\n', start)) != std::string::npos; start = end + 1) {
        if (out_text_.substr(start, end - start).find(text) != std::string::npos) {
          found = out_text_.substr(start, end - start);
          return true;
        }
      }
      return ended_;
    });
    if (!ok || found.empty())
      throw std::runtime_error("no output line with '" + text + "'" + (ok ? " before the program ended" : " in time") +
                               "; output: " + out_text_ + " stderr: " + err_text_);
    return found;
  }

  // SIGTERM, then waits: the exit code.
  int Stop() { return Stop(SIGTERM); }
  // The signal, then waits: the exit code.
  int Stop(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    const int code = Reap();
    if (drain_.joinable()) drain_.join();
    return code;
  }

  pid_t Pid() const { return pid_; }

  std::string ErrText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return err_text_;
  }

 private:
  int Reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return detail::ExitCodeOf(status);
  }

  void Drain() {
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
      pollfd fds[2] = {{outOpen ? out_.fds[0] : -1, POLLIN, 0}, {errOpen ? err_.fds[0] : -1, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      std::string out;
      std::string err;
      if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) outOpen = detail::ReadSome(out_.fds[0], out);
      if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) errOpen = detail::ReadSome(err_.fds[0], err);
      std::lock_guard<std::mutex> lock(mutex_);
      out_text_ += out;
      err_text_ += err;
      if (!outOpen) ended_ = true;
      changed_.notify_all();
    }
  }

  detail::Pipe out_;
  detail::Pipe err_;
  pid_t pid_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_text_;
  std::string err_text_;
  bool ended_ = false;
  std::thread drain_;
};

}  // namespace QxToolTest
