// qxconfd as an operator runs it: options, serving until SIGTERM or SIGINT,
// and a start that fails.

#include <QxConf/RemoteProtocol.h>

#include <QxTlk/Messenger.h>
#include <QxTlk/RpcCall.h>
#include <QxTlk/RpcClient.h>
#include <QxTlk/SOAPArgInt.h>

#include <QxMub/Configuration_t.h>
#include <QxMub/URI_t.h>

#include <LoopbackPort.h>
#include <TempDir.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using QxMubStr::String_t;

// A child process with its standard output and error on pipes.
class Child {
public:
    explicit Child(const std::vector<std::string>& args) {
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv;
        std::string program = QXCONFD_BIN;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
        if (rc != 0) throw std::runtime_error("posix_spawn");
    }
    ~Child() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        ::close(m_out);
        ::close(m_err);
    }

    // The next line of standard output; nullopt at its end.
    std::optional<std::string> ReadLine() {
        std::string line;
        char c = 0;
        for (;;) {
            const ssize_t n = ::read(m_out, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
            if (c == '\n') return line;
            line += c;
        }
    }
    static std::string ReadAll(int fd) {
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return text;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    std::string Out() { return ReadAll(m_out); }
    std::string Err() { return ReadAll(m_err); }

    void Signal(int signal) const { ::kill(m_pid, signal); }
    // The exit code; -1 when the child did not exit normally.
    int Wait() {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

class QxconfdTest : public ::testing::Test {
protected:
    // The node's shipped defaults: the server port, and the settings worker
    // keeping its cache.
    void WriteDefaults(int port) const {
        const std::filesystem::path dir = m_root.Path() / "conf/mub/config";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "default_settings.ini") << "[tlk.http.ext.conf]\nSERVER_PORT = " << port << "\n";
    }

    // "checkpolicy" without parameter: 1 when any policy is installed.
    static std::int32_t CheckPolicy(int port) {
        QxMubConfig::Configuration_t config{String_t("tlk.http.ext.conf")};
        config.SetAttrValue("CONNECT_TIMEOUT", "5000");
        QxTlkMsg::Messenger client(config, QxTlkMsg::Messenger::Options().SendOnly(true).SetKeyStore({}, "mgmt01"));
        QxTlkRpc::RpcCall call = QxTlkRpc::RpcClient(config, client).CreateCall(
            QxMubNet::URI_t(String_t("http://127.0.0.1:" + std::to_string(port) +
                                     "/com.zt.qx.conf.core/checkpolicy/tlkrpcserver")),
            QxTlkRpc::RpcCall::Options());
        call.SetMethod(QxConf::RemoteProtocol::kCheckPolicyFunction);
        std::int32_t value = -1000;
        QxTlkSoap::SOAPArgInt result("return", &value);
        QxTlkSoap::SOAPElement* receivers[] = {&result};
        call.Invoke(1, receivers, "UTF-8");
        return value;
    }

    QxTest::TempDir m_root{"qxconfd"};
};

TEST_F(QxconfdTest, HelpVersionAndUsageErrors) {
    {
        Child child({"--help"});
        const std::string out = child.Out();
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_NE(out.find("Usage: qxconfd"), std::string::npos) << out;
        EXPECT_NE(out.find("--data-dir DIR"), std::string::npos);
    }
    {
        Child child({"--version"});
        const std::string out = child.Out();
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_EQ(out.rfind("qxconfd ", 0), 0u) << out;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bogus"}, {"--data-dir"}, {"--data-dir="}, {"extra"}}) {
        Child child(args);
        const std::string err = child.Err();
        EXPECT_EQ(child.Wait(), 2) << args[0];
        EXPECT_NE(err.find("Usage: qxconfd"), std::string::npos) << err;
    }
}

TEST_F(QxconfdTest, ServesUntilSignalledAndStopsCleanly) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // Any free port; the program tells which.
        WriteDefaults(0);
        Child child({"--data-dir", m_root.Path().string()});
        const std::optional<std::string> line = child.ReadLine();
        ASSERT_TRUE(line.has_value()) << child.Err();
        const std::string prefix = "qxconfd: listening on http://127.0.0.1:";
        ASSERT_EQ(line->rfind(prefix, 0), 0u) << *line;
        const int port = std::stoi(line->substr(prefix.size()));

        EXPECT_EQ(CheckPolicy(port), 0);
        // The server made its directories below the data root it was given.
        EXPECT_TRUE(std::filesystem::is_directory(m_root.Path() / "datafiles/policies"));

        child.Signal(signal);
        EXPECT_EQ(child.Wait(), 0) << child.Err();
        EXPECT_FALSE(std::filesystem::exists(m_root.Path() / "tmp/incoming/files/conf_tmp"));
    }
}

TEST_F(QxconfdTest, StartFailureIsReportedWithNonZeroExit) {
    QxTest::LoopbackPort taken;
    taken.Listen();
    WriteDefaults(taken.Port());
    Child child({"--data-dir=" + m_root.Path().string()});
    const std::string err = child.Err();
    EXPECT_EQ(child.Wait(), 1);
    // 180: the messenger could not be created.
    EXPECT_NE(err.find("conf-180"), std::string::npos) << err;
    EXPECT_EQ(child.Out().find("listening"), std::string::npos);
}

}  // namespace
