// qxconfd as an operator runs it: options, serving until SIGTERM or SIGINT,
// and a start that fails.

#include <QxConf/RemoteProtocol.h>

#include <QxTlk/Messenger.h>
#include <QxTlk/RpcCall.h>
#include <QxTlk/RpcClient.h>
#include <QxTlk/SOAPArgInt.h>

#include <QxMub/Configuration_t.h>
#include <QxMub/URI_t.h>

#include "ChildProcess.h"

#include <LoopbackPort.h>
#include <TempDir.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using QxMubStr::String_t;

using QxToolTest::Background;
using QxToolTest::RunProgram;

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
        const auto help = RunProgram(QXCONFD_BIN, {"--help"});
        EXPECT_EQ(help.code, 0);
        EXPECT_NE(help.out.find("Usage: qxconfd"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--data-dir DIR"), std::string::npos);
    }
    {
        const auto version = RunProgram(QXCONFD_BIN, {"--version"});
        EXPECT_EQ(version.code, 0);
        EXPECT_EQ(version.out.rfind("qxconfd ", 0), 0u) << version.out;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bogus"}, {"--data-dir"}, {"--data-dir="}, {"extra"}}) {
        const auto usage = RunProgram(QXCONFD_BIN, args);
        EXPECT_EQ(usage.code, 2) << args[0];
        EXPECT_NE(usage.err.find("Usage: qxconfd"), std::string::npos) << usage.err;
    }
}

TEST_F(QxconfdTest, ServesUntilSignalledAndStopsCleanly) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // Any free port; the program tells which.
        WriteDefaults(0);
        Background server(QXCONFD_BIN, {"--data-dir", m_root.Path().string()});
        const std::string line = server.WaitForLine("listening on", std::chrono::seconds(20));
        const std::string prefix = "qxconfd: listening on http://127.0.0.1:";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        const int port = std::stoi(line.substr(prefix.size()));

        EXPECT_EQ(CheckPolicy(port), 0);
        // The server made its directories below the data root it was given.
        EXPECT_TRUE(std::filesystem::is_directory(m_root.Path() / "datafiles/policies"));

        EXPECT_EQ(server.Stop(signal), 0) << server.ErrText();
        EXPECT_FALSE(std::filesystem::exists(m_root.Path() / "tmp/incoming/files/conf_tmp"));
    }
}

// The soft limit of open files in /proc/PID/limits, or -1.
long SoftOpenFileLimit(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.rfind("Max open files", 0) == 0) return std::stol(line.substr(std::strlen("Max open files")));
    return -1;
}

// Started by a service manager with a low soft limit and a higher hard one,
// the server raises its soft limit to the hard one: a change of many files
// keeps the files it replaces open until it is done.
TEST_F(QxconfdTest, RaisesItsOpenFileLimitToTheHardLimit) {
    struct rlimit own {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max == RLIM_INFINITY || own.rlim_max <= 512) GTEST_SKIP() << "no hard limit above 512";
    struct rlimit low = own;
    low.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    WriteDefaults(0);
    Background server(QXCONFD_BIN, {"--data-dir", m_root.Path().string()});
    ::setrlimit(RLIMIT_NOFILE, &own);
    server.WaitForLine("listening on", std::chrono::seconds(20));
    EXPECT_EQ(SoftOpenFileLimit(server.Pid()), static_cast<long>(own.rlim_max));
    EXPECT_EQ(server.Stop(), 0) << server.ErrText();
}

// Connections that drip a request head one byte at a time, from another
// loopback address.
std::vector<int> Drip(int port, int count) {
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            const char head[] = "POST /com.zt.qx.conf.core/tlkrpcserver HTTP/1.1\r\nX-Slow: ";
            ::send(fd, head, sizeof(head) - 1, MSG_NOSIGNAL);
        }
        fds.push_back(fd);
    }
    return fds;
}

TEST_F(QxconfdTest, SecondServerOnThePortAndSignalWhileClientsDrip) {
    WriteDefaults(0);
    std::ofstream(m_root.Path() / "conf/mub/config/default_settings.ini", std::ios::app)
        << "HEADER_TIMEOUT = 120000\nREQUEST_TIMEOUT = 120000\n";
    Background first(QXCONFD_BIN, {"--data-dir", m_root.Path().string()});
    const std::string line = first.WaitForLine("listening on", std::chrono::seconds(20));
    const std::string prefix = "qxconfd: listening on http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const int port = std::stoi(line.substr(prefix.size()));

    QxTest::TempDir other{"qxconfd2"};
    const std::filesystem::path dir = other.Path() / "conf/mub/config";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "default_settings.ini") << "[tlk.http.ext.conf]\nSERVER_PORT = " << port << "\n";
    const auto second = RunProgram(QXCONFD_BIN, {"--data-dir=" + other.Path().string()});
    EXPECT_EQ(second.code, 1);
    EXPECT_NE(second.err.find("conf-180"), std::string::npos) << second.err;

    const std::vector<int> drippers = Drip(port, 50);
    EXPECT_EQ(CheckPolicy(port), 0);
    // The head deadline is two minutes away: the signal does not wait for it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(first.Stop(SIGTERM), 0) << first.ErrText();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    for (int fd : drippers) ::close(fd);
}

TEST_F(QxconfdTest, StartFailureIsReportedWithNonZeroExit) {
    QxTest::LoopbackPort taken;
    taken.Listen();
    WriteDefaults(taken.Port());
    const auto failed = RunProgram(QXCONFD_BIN, {"--data-dir=" + m_root.Path().string()});
    EXPECT_EQ(failed.code, 1);
    // 180: the messenger could not be created.
    EXPECT_NE(failed.err.find("conf-180"), std::string::npos) << failed.err;
    EXPECT_EQ(failed.out.find("listening"), std::string::npos);
}

}  // namespace
