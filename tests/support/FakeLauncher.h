#pragma once
// A launcher that starts nothing: each command gets the output and exit
// code the test gave for its argument vector, and every command is
// recorded as it was asked for. A command without an answer cannot be
// started (IOException_t), as a missing program could not. Installed for
// the lifetime of the object; the previous launcher comes back after.

#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/Command_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/IOException_t.h>
#include <QxMub/Launcher_i.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace QxTest {

class FakeLauncher : public QxMubCmd::Launcher_i {
public:
    using Argv = std::vector<std::string>;

    // One command as it was asked for.
    struct Call {
        Argv argv;
        bool searchPath = false;
        QxMubCmd::Redirect_e redirects[3] = {};
        std::map<std::string, std::string> env;
        int timeLimitMs = 0;
        int waits = 0;  // WaitFor calls on its process
    };

    FakeLauncher() : m_previous(QxMubCmd::SetLauncher(this)) {}
    ~FakeLauncher() override { QxMubCmd::SetLauncher(m_previous); }
    FakeLauncher(const FakeLauncher&) = delete;
    FakeLauncher& operator=(const FakeLauncher&) = delete;

    // The command with exactly this argument vector prints output and ends
    // with the exit code.
    void Answer(const Argv& argv, std::string output, int exitCode = 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers[argv] = Canned{std::move(output), exitCode};
    }

    std::vector<Call> Calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Call> calls;
        for (const auto& c : m_calls) calls.push_back(*c);
        return calls;
    }

    std::unique_ptr<QxMubCmd::Process_i> Launch(const QxMubCmd::Command_t& command) override {
        auto call = std::make_shared<Call>();
        for (const auto& a : command.GetArgv()) call->argv.push_back(a.Str());
        call->searchPath = command.GetSearchPath();
        for (int s = 0; s < 3; ++s) call->redirects[s] = command.GetRedirect(static_cast<QxMubCmd::Stream_e>(s));
        for (const auto& [name, value] : command.GetEnv()) call->env[name.Str()] = value.Str();
        call->timeLimitMs = command.GetTimeLimit();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
        auto it = m_answers.find(call->argv);
        if (it == m_answers.end()) {
            QxMubMsg::CreateError_t msg(QxMubStr::String_t("no canned answer for '%1'"));
            msg << command.GetText();
            throw QxMubIo::IOException_t(msg);
        }
        const bool piped = call->redirects[QxMubCmd::STREAM_STDOUT] == QxMubCmd::REDIRECT_PIPE;
        return std::make_unique<Process>(piped ? it->second.output : std::string(), it->second.exitCode, call);
    }

private:
    struct Canned {
        std::string output;
        int exitCode;
    };

    class Process : public QxMubCmd::Process_i {
    public:
        Process(const std::string& output, int exitCode, std::shared_ptr<Call> call)
            : m_stream(QxMubArray::CharArray_t(output.data(), output.size())), m_exitCode(exitCode),
              m_call(std::move(call)) {}
        QxMubIo::InputStream_t& GetInputStream() override { return m_stream; }
        int WaitFor() override {
            ++m_call->waits;
            return m_exitCode;
        }

    private:
        QxMubIo::CharArrayInputStream_t m_stream;
        int m_exitCode;
        std::shared_ptr<Call> m_call;
    };

    QxMubCmd::Launcher_i* m_previous;
    mutable std::mutex m_mutex;
    std::map<Argv, Canned> m_answers;
    std::vector<std::shared_ptr<Call>> m_calls;
};

}  // namespace QxTest
