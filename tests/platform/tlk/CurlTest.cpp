// A client we did not write: curl calls a registered method over plain
// HTTP and reads the answer.
#include "TlkTestSupport.h"

#include <QxTlk/Messenger.h>
#include <QxTlk/RpcServer.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

// RunProgram hands this to posix_spawn, so that the child runs with the test's own environment;
// POSIX leaves its declaration to the program.
extern char** environ;

using namespace QxTlkTest;

namespace {

// Takes the first directory of PATH that holds an executable of that name, and answers "" if there
// is none. An empty entry, as between the colons of "/a::/b", is skipped.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + program;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Runs argv (no shell) and answers its exit status and standard output.
int RunProgram(const std::vector<std::string>& argv, std::string& output) {
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends from staying open in the child under their own numbers. The
    // copy that adddup2 makes on standard output does not carry the flag and survives the exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which outlive the spawn; posix_spawn wants the
    // list closed by a null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    char buffer[4096];
    // The end of the output is seen only when no write end is open any more, which is why the
    // parent has closed its own by now. Reading comes before waitpid because a child that fills
    // the pipe would otherwise block while the parent waits for it to exit.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0;) output.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and counts as -1, like a failed pipe or spawn.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CurlTest : public DataRootTest {};

}  // namespace

TEST_F(CurlTest, CurlCallsARegisteredMethod) {
    const std::string curl = FindOnPath("curl");
    if (curl.empty()) GTEST_SKIP() << "curl is not installed (scripts/setup installs it)";

    EchoHandler echo;
    QxTlkRpc::RpcServer rpc(TransportConfig(), QxTlkRpc::RpcServer::Options().SetBasePath("/tlkrpcserver"));
    rpc.Register("echo", echo);
    QxTlkMsg::Messenger messenger(TransportConfig(), QxTlkMsg::Messenger::Options().SetBasePath("/com.zt.qx.conf.core"));
    messenger.Register(rpc.GetMessageHandler(), true, 1);

    const auto request = Root() / "request.xml";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before curl opens it.
    std::ofstream(request) << "<?xml version=\"1.0\"?>\n"
                              "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
                              "  <s:Body>\n"
                              "    <echo><Text>from curl</Text><Number>50</Number></echo>\n"
                              "  </s:Body>\n"
                              "</s:Envelope>\n";
    // The messenger's base path followed by the RPC server's.
    const std::string url = "http://127.0.0.1:" + std::to_string(messenger.GetListenPort()) +
                            "/com.zt.qx.conf.core/tlkrpcserver";
    std::string answer;
    // curl also exits with 0 on an HTTP error status, so the status alone proves only that an
    // answer came; the checks on its text do the rest. With --data-binary the line breaks of the
    // file are sent as they are.
    const int status = RunProgram({curl, "--silent", "--show-error", "--max-time", "30", "--header",
                            "Content-Type: text/xml; charset=utf-8", "--header", "X-Qx-Originator: curl01",
                            "--data-binary", "@" + request.string(), url},
                           answer);
    ASSERT_EQ(status, 0) << answer;
    EXPECT_TRUE(Contains(answer, "<echoResponse>")) << answer;
    EXPECT_TRUE(Contains(answer, "<Echo xsi:type=\"xsd:string\">from curl</Echo>")) << answer;
    EXPECT_TRUE(Contains(answer, "<Twice xsi:type=\"xsd:int\">100</Twice>")) << answer;
    EXPECT_EQ(echo.originator, QxMubStr::String_t("curl01"));
    // Over plain HTTP the originator is merely what the header claims.
    EXPECT_FALSE(echo.authenticated);
}
