// The system end to end: qxconfd serving a node over HTTPS on loopback,
// qxpolicy managing it as a separate process with its own data root and
// key store, both built from this tree.

#include "ChildProcess.h"

#include "ExitCode.h"

#include "PolicyFiles.h"
#include "TempDir.h"
#include "TestPki.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>



namespace {

namespace fs = std::filesystem;
using namespace QxPolicyTool;

using QxTest::PutFile;
using QxTest::ReadFile;

// Returns the path that the tests hand to "sign" and "install". Signing changes the file at that
// path, so the same path serves before and after.
fs::path WritePolicy(const fs::path& dir, const std::string& id, const std::string& name, const std::string& type,
                     const std::string& dataName, const std::string& data) {
    QxTest::PolicyFile policy;
    policy.id = id;
    policy.name = name;
    policy.type = type;
    policy.dataName = dataName;
    policy.data = data;
    return QxTest::WritePolicyFiles(dir, policy);
}

// All tests share one node, and what one changes there the next one finds. GoogleTest runs them in
// the order they are defined unless told to shuffle, and the last one stops the server, so a test
// that needs the node has to stand before it.
class EndToEnd : public ::testing::Test {
protected:
    // Starting the node means making keys and waiting for a server, so it is done once for the
    // suite. s_node is null before this and again after TearDownTestSuite.
    static void SetUpTestSuite() { s_node = std::make_unique<Node>(); }
    static void TearDownTestSuite() { s_node.reset(); }

    // The node: its data root with the test PKI, rights and settings, and
    // qxconfd serving it.
    struct Node {
        // The order matters: keys, settings and rights are on disk before the server starts, and
        // the host is known only once the server has reported its port.
        Node() {
            pki.MakeStandard();
            // The certificate name, the key entry and CORE_ID below are all "node01", which is
            // also the id the tests pass as --target-id.
            pki.Issue("node01", QxTest::TestPki::kCa);
            pki.WriteKeyEntry("node01");
            // Port 0 lets the system pick a free port, so parallel runs do not collide. The number
            // is read from the server's output below.
            PutFile(root / "conf" / "mub" / "config" / "default_settings.ini",
                "[sec.core]\nCORE_ID = node01\n"
                "[sec.cm.certificates]\nCERT_INSTALLED = true\n"
                "[tlk.http.ext.conf]\nSERVER_ADDRESS = 127.0.0.1\nSERVER_PORT = 0\n"
                "[conf.server]\nAUDIT_LOGGING = true\n");
            // The untrusted caller is granted everything on purpose: when it is refused, the
            // reason must be its certificate and not a missing right. kNoRight is left out, which
            // gives the opposite case.
            PutFile(root / "conf" / "authorization.ini",
                std::string("[conf]\n") + QxTest::TestPki::kSigner + " = all\n" + QxTest::TestPki::kUntrusted +
                    " = all\n");
            server = std::make_unique<QxToolTest::Background>(QXCONFD_BIN, std::vector<std::string>{},
                                                              QxToolTest::Environment{{"QX_DATA_DIR", root.string()}});
            // Blocks until the server announces itself, for at most 60 seconds, so no test
            // connects too early.
            const std::string line = server->WaitForLine("listening on", std::chrono::seconds(60));
            host = "127.0.0.1:" + line.substr(line.rfind(':') + 1);
        }
        // Members are initialised in this order, and root and pki both depend on the ones before
        // them. Destruction runs backwards, so the server object goes before the directory it
        // works in.
        QxTest::TempDir base{"qxe2e"};
        fs::path root = base / "node";
        QxTest::TestPki pki{root, QxTest::KeyType::Ec};
        std::unique_ptr<QxToolTest::Background> server;
        std::string host;
    };

    // qxpolicy as the management system whose key store entry is alias.
    QxToolTest::ProgramResult Qx(const std::string& alias, std::vector<std::string> args) {
        // One data root for each alias, made on first use and kept for later calls, so whatever a
        // caller stores there lasts through the suite.
        const fs::path client = s_node->base / ("client-" + alias);
        if (!fs::exists(client)) {
            // The parent has to exist first: the recursive copy creates "ks" itself but not the
            // directories above it.
            fs::create_directories(client);
            // The whole key store is copied for every caller; the CORE_ID written next is what
            // sets one caller apart from another.
            fs::copy(s_node->root / "ks", client / "ks", fs::copy_options::recursive);
            PutFile(client / "conf" / "mub" / "config" / "default_settings.ini",
                "[sec.core]\nCORE_ID = " + alias + "\n[sec.cm.certificates]\nCERT_INSTALLED = true\n");
        }
        // The variable is given to this one process, so client and node keep separate data roots
        // although one test drives both.
        return QxToolTest::RunProgram(QXPOLICY_BIN, args, {{"QX_DATA_DIR", client.string()}});
    }
    // Without an alias the caller is the signer, which has all rights on the node.
    QxToolTest::ProgramResult Qx(std::vector<std::string> args) { return Qx(QxTest::TestPki::kSigner, args); }

    static std::string Host() { return s_node->host; }

    static std::unique_ptr<Node> s_node;
};

std::unique_ptr<EndToEnd::Node> EndToEnd::s_node;

// Binds the result to a reference first, so a command passed as the argument runs once although
// its code and output are used several times. The do-while makes the macro a single statement, and
// a mismatch prints both streams.
#define EXPECT_RUN(result, expected)                                                    \
    do {                                                                                \
        const auto& r_ = (result);                                                      \
        EXPECT_EQ(r_.code, (expected)) << "stdout: " << r_.out << "\nstderr: " << r_.err; \
    } while (0)

// The row of a container id in a listing ("" when it is missing).
std::string RowOf(const std::string& listing, const std::string& id) {
    // The id is matched with the space that follows it, so looking for "e2e-disk" does not find a
    // row for "e2e-disk2". This relies on the id being the first column.
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(id + " ", 0) == 0) return line;
    return "";
}

// One long scenario in which each step builds on the state left by the one before: sign, install,
// list, switch off and on, categorise, edit settings, remove.
TEST_F(EndToEnd, ManagesANodeOverHttps) {
    const fs::path src = s_node->base / "policies";
    const fs::path disk = WritePolicy(src / "disk", "e2e-disk", "Disk", "logfile", "disk.cfg", "warning = 15\n");
    const fs::path cpu = WritePolicy(src / "cpu", "e2e-cpu", "Cpu", "logfile", "cpu.cfg", "load = 4\n");
    const fs::path settings = WritePolicy(src / "settings", "e2e-settings", "Settings", "configsettings",
                                          "settings.ini", "[e2e.policy]\nFROM = policy\n");

    EXPECT_RUN(Qx({"sign", disk.string(), cpu.string(), settings.string()}), kExitDone);
    // The signature is written into the policy's own file. Base64 of a DER certificate of usual
    // size begins with "MII", so this finds a real certificate and not just an empty element.
    EXPECT_NE(ReadFile(disk).find("<certificate>MII"), std::string::npos) << "signed with the certificate";

    EXPECT_RUN(Qx({"install", Host(), disk.string(), "--target-id", "node01"}), kExitDone);
    // One command takes several files, here of two different policy types.
    EXPECT_RUN(Qx({"install", Host(), cpu.string(), settings.string()}), kExitDone);

    auto listed = Qx({"list", Host()});
    EXPECT_RUN(listed, kExitDone);
    EXPECT_EQ(listed.out.rfind("ID", 0), 0u) << listed.out;
    // Looking for "enabled" is enough to tell the states apart, as "disabled" does not contain
    // that word.
    for (const char* id : {"e2e-disk", "e2e-cpu", "e2e-settings"})
        EXPECT_NE(RowOf(listed.out, id).find("enabled"), std::string::npos) << id << " in\n" << listed.out;

    EXPECT_RUN(Qx({"disable", Host(), "--id", "e2e-disk"}), kExitDone);
    EXPECT_NE(RowOf(Qx({"list", Host(), "--id", "e2e-disk"}).out, "e2e-disk").find("disabled"), std::string::npos);
    // Disabling again changes nothing and has its own exit code, so a script can tell it from a
    // change and from a failure.
    EXPECT_RUN(Qx({"disable", Host(), "--id", "e2e-disk"}), kExitNothingToDo);
    // The Cpu policy has the same type, so the name is needed to single out the disk policy. It
    // selects the policy that was disabled by id above.
    EXPECT_RUN(Qx({"enable", Host(), "--name", "Disk", "--type", "logfile"}), kExitDone);
    EXPECT_NE(RowOf(Qx({"list", Host(), "--type", "logfile"}).out, "e2e-disk").find("enabled"), std::string::npos);

    EXPECT_RUN(Qx({"add-category", Host(), "storage", "--id", "e2e-disk"}), kExitDone);
    EXPECT_NE(RowOf(Qx({"list", Host(), "--category", "storage"}).out, "e2e-disk").find("storage"),
              std::string::npos);
    // Changing an unknown policy is an error, whereas listing an unknown id further down succeeds
    // with no row.
    EXPECT_RUN(Qx({"enable", Host(), "--id", "no-such-policy"}), kExitNotFound);

    EXPECT_RUN(Qx({"settings", "set", Host(), "e2e.direct", "GREETING=hello", "COUNT=3"}), kExitDone);
    const auto got = Qx({"settings", "get", Host(), "e2e.direct"});
    EXPECT_RUN(got, kExitDone);
    // Compared as a whole: the keys come back in the order they were set, with spaces around the
    // equals sign.
    EXPECT_EQ(got.out, "[e2e.direct]\nGREETING = hello\nCOUNT = 3\n");
    EXPECT_RUN(Qx({"settings", "clear", Host(), "e2e.direct", "COUNT"}), kExitDone);
    // Clearing one key leaves the rest of its namespace in place.
    EXPECT_EQ(Qx({"settings", "get", Host(), "e2e.direct"}).out, "[e2e.direct]\nGREETING = hello\n");

    EXPECT_RUN(Qx({"remove", Host(), "--id", "e2e-cpu"}), kExitDone);
    const auto gone = Qx({"list", Host(), "--id", "e2e-cpu"});
    EXPECT_RUN(gone, kExitDone);
    EXPECT_EQ(RowOf(gone.out, "e2e-cpu"), "") << "an id that is not installed lists nothing";
    // The full listing is checked as well, so the policy is gone and not merely missed by the id
    // filter.
    EXPECT_EQ(RowOf(Qx({"list", Host()}).out, "e2e-cpu"), "");
}

TEST_F(EndToEnd, RefusesCallersWithoutRightsOrATrustedCertificate) {
    const auto noRights = Qx(QxTest::TestPki::kNoRight, {"list", Host()});
    // The certificate is accepted here and the rights are what is lacking, hence the different
    // message from the untrusted case below.
    EXPECT_RUN(noRights, kExitRefused);
    EXPECT_NE(noRights.err.find("not allowed"), std::string::npos) << noRights.err;

    // Granted in the node's rights, but its issuer is not trusted there.
    const auto untrusted = Qx(QxTest::TestPki::kUntrusted, {"list", Host()});
    EXPECT_RUN(untrusted, kExitRefused);
    EXPECT_NE(untrusted.err.find("refused this system's certificate"), std::string::npos) << untrusted.err;
    const auto expired = Qx(QxTest::TestPki::kExpired, {"settings", "get", Host()});
    EXPECT_RUN(expired, kExitRefused);

    // A node that is not the one meant: the client refuses it.
    const auto wrongNode = Qx({"list", Host(), "--target-id", "node02"});
    // The node is node01, so the ids differ. This counts as a failure, not a refusal, because the
    // node did not turn the caller away.
    EXPECT_RUN(wrongNode, kExitFailed);
}

TEST_F(EndToEnd, TheServerStopsOnRequest) {
    // Ends the server that all tests share, which is why this test comes last. Exit code 0 shows
    // an orderly stop.
    EXPECT_EQ(s_node->server->Stop(), 0) << s_node->server->ErrText();
    // With nobody listening any more, the same command that worked before reports a failed
    // connection as kExitFailed.
    EXPECT_RUN(Qx({"list", Host()}), kExitFailed);
}

}  // namespace


