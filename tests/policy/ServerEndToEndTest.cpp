// The configuration server as a node runs it, over the real policy
// operations, authorization and audit log, called through the request
// transport: plain HTTP on loopback (callers unauthenticated) and HTTPS
// (callers known by their certificates); and under load.

#include "PolicyFixture.h"
#include "ServerTestSupport.h"
#include "TestFiles.h"

#include <QxConf/Authorization.h>
#include <QxConf/ConfException.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/MessageForwarder.h>
#include <QxConf/PolicyHeader.h>
#include <QxConf/RemoteProtocol.h>

#include <PolicyOperationTestAccess.h>
#include <RecordingControl.h>
#include <RecordingSettingsWorker.h>

#include <QxSecAuth/NotAuthorizedException.h>

#include <QxMub/ConfigGroup_t.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace {

using QxConf::MessageForwarder;
using QxMubStr::String_t;
using ServerTest::Node;
namespace RP = QxConf::RemoteProtocol;

// Each test calls StartNode once, with its grants, before it makes a client. A test over HTTPS
// calls node.UseHttps() before that.
class ServerEndToEndTest : public ::testing::Test {
protected:
    // The server goes first, while the authorization, the fakes and the audit log it works with
    // still exist. Then the process-wide replacements are taken back, because they point to
    // members that are destroyed right after this body.
    ~ServerEndToEndTest() override {
        node.server.reset();
        QxConf::Authorization::SetReplacement(m_previousAuthorization);
        QxConf::PolicyOperationTestAccess::Reset();
    }

    // The node's own objects over fakes of the control service and the
    // settings worker; the rights as the authorization file grants them.
    void StartNode(const std::string& grants) {
        // The file lies in the node's own data root and goes away with it. Each grant is a line
        // "caller = rights" in the [conf] section, so the text passed in must bring its own line
        // ends.
        m_authorizationFile = node.Root() / "authorization.ini";
        TestFiles::Put(m_authorizationFile, "[conf]\n" + grants);
        m_authorization = std::make_unique<QxConf::Authorization>(m_authorizationFile);
        // The previous replacement is kept for the destructor. The new one is owned by the
        // fixture, which must therefore outlive its use by the server.
        m_previousAuthorization = QxConf::Authorization::SetReplacement(m_authorization.get());
        // The operations write to the same audit log as the server, so node.auditRecords shows the
        // records of both.
        QxConf::PolicyOperationTestAccess::Reset({&m_control, &m_worker, node.auditLog.get()});
        // The first two services are the operations and the rights check, which Node::Start()
        // fills with fakes. They stay null here, so that the calls run through the real ones
        // prepared above.
        node.Start(QxConf::ConfigServer::Services{nullptr, nullptr, node.auditLog.get(), [] {}});
        // Has to follow the start: the node listens on port 0, meaning any free one, and the
        // actual number is known once it listens. The forwarders name just "localhost" and find
        // the port through this setting.
        Node::SetLocal("tlk.http.ext.conf", "REMOTE_PORT", std::to_string(node.messenger.GetListenPort()));
    }

    // Over plain HTTP the alias is a name the caller merely states. Over HTTPS it picks the key
    // entry that proves the name, so those tests pass an alias of the test PKI.
    MessageForwarder Forwarder(const char* alias = "mgmt01") const { return MessageForwarder(node.Client(alias)); }

    // A policy written below the test's source directory, as its array.
    QxMubArray::CharArray_t PolicyArray(const std::string& id, const std::string& type = "logfile") const {
        // Directory, name and data file are all derived from the id, so several policies can be
        // built in one test without overwriting each other.
        OpsTest::TestPolicy policy;
        policy.Id(id).Name("Policy " + id).Type(type).File(id + ".dat", "data of " + id);
        return OpsTest::ArrayOf(node.Root() / "source" / id, policy);
    }

    static QxConf::SelectionImpl ById(const std::string& id) {
        QxConf::SelectionImpl selection;
        selection.SetPolicyId(String_t(id));
        return selection;
    }

    // Status of each listed policy by container id.
    static std::map<std::string, std::string> Statuses(const QxConf::PolicyContainer& list) {
        // Keyed by id, the result does not depend on the order of the list. Two entries with the
        // same id would fall together into one, which a check of the size would reveal.
        std::map<std::string, std::string> statuses;
        for (int i = 0; i < list.GetCount(); ++i) {
            const QxConf::PolicyHeader header = list.GetPolicyHeader(i);
            statuses[header.GetContainerId().Str()] = header.GetStatus().Str();
        }
        return statuses;
    }

    // Declared first and so destroyed last: the fakes and the authorization go before it. This is
    // harmless because the destructor body has already stopped the server and reset what pointed
    // to them.
    Node node;
    QxTest::RecordingControl m_control;
    QxTest::RecordingSettingsWorker m_worker;

private:
    std::filesystem::path m_authorizationFile;
    std::unique_ptr<QxConf::Authorization> m_authorization;
    QxConf::Authorization* m_previousAuthorization = nullptr;
};

TEST_F(ServerEndToEndTest, PolicyLifecycleOverPlainHttp) {
    // Every right used below is granted except the one to modify, which the attempt to set an
    // owner relies on.
    StartNode("@unauthenticated = install,remove,enable,disable,list\n");
    const MessageForwarder forwarder = Forwarder();
    QxConf::InstallOptionsImpl install;
    install.SetNotify(false);
    forwarder.SendInstallRequest(RP::kInstallMethod, RP::kInstallRequest, "localhost", "pol-1_header.xml",
                                 PolicyArray("pol-1"), install, RP::kInstallPolicy);
    // Method and request are the same as for a single policy; the last argument tells the server
    // that the array is a package of several. No header file name is given for it.
    forwarder.SendInstallRequest(RP::kInstallMethod, RP::kInstallRequest, "localhost", "",
                                 OpsTest::PackageOf({PolicyArray("pol-2"), PolicyArray("pol-3", "configsettings")}),
                                 install, RP::kInstallPackage);

    QxConf::SelectionImpl all;
    QxConf::PolicyContainer list = forwarder.SendListRequest(RP::kListMethod, RP::kListRequest, "localhost", "", all);
    // Comparing whole maps also proves that nothing else is installed. All three start as enabled,
    // as the install options ask for no other state.
    EXPECT_EQ(Statuses(list), (std::map<std::string, std::string>{
                                  {"pol-1", "enabled"}, {"pol-2", "enabled"}, {"pol-3", "enabled"}}));

    QxConf::PolicyForwarder::OptionsImpl options;
    forwarder.SendSelectionRequest(RP::kPolicyOpMethod, RP::kSelectionRequest, RP::kModeDisable, "localhost", "",
                                   ById("pol-2"), options);
    list = forwarder.SendListRequest(RP::kListMethod, RP::kListRequest, "localhost", "", all);
    EXPECT_EQ(Statuses(list)["pol-2"], "disabled");
    // Nothing to do is an outcome of its own.
    EXPECT_THROW(forwarder.SendSelectionRequest(RP::kPolicyOpMethod, RP::kSelectionRequest, RP::kModeDisable,
                                                "localhost", "", ById("pol-2"), options),
                 QxConf::NoPolicyOperation);
    forwarder.SendSelectionRequest(RP::kPolicyOpMethod, RP::kSelectionRequest, RP::kModeEnable, "localhost", "",
                                   ById("pol-2"), options);
    EXPECT_EQ(Statuses(forwarder.SendListRequest(RP::kListMethod, RP::kListRequest, "localhost", "", all))["pol-2"],
              "enabled");

    // CallFunction starts from -1000 and returns that if no value arrives, so 0 is an answer of
    // the server.
    EXPECT_EQ(node.CallFunction("checkpolicy", {"configsettings"}, "/checkpolicy/tlkrpcserver"), 0);
    EXPECT_EQ(node.CallFunction("mgrconf", {}), 0);

    // The modify right is not granted to unauthenticated callers.
    EXPECT_THROW(forwarder.SendSelectionRequest(RP::kPolicyOpMethod, RP::kSelectionRequest, RP::kModeSetOwner,
                                                "localhost", "ops", ById("pol-1"), options),
                 QxSecAuth::NotAuthorizedException);

    for (const char* id : {"pol-1", "pol-2", "pol-3"})
        forwarder.SendSelectionRequest(RP::kPolicyOpMethod, RP::kSelectionRequest, RP::kModeRemove, "localhost", "",
                                       ById(id), options);
    // With the last policy removed, listing ends in an exception of its own and not in an empty
    // container. Callers have to expect it for a node without policies.
    EXPECT_THROW(forwarder.SendListRequest(RP::kListMethod, RP::kListRequest, "localhost", "", all),
                 QxConf::NoPoliciesInstalledError);
    // With nothing installed, the check still answers 0.
    EXPECT_EQ(node.CallFunction("checkpolicy", {}, "/checkpolicy/tlkrpcserver"), 0);
    // The operations saw the unauthenticated identity, never the claimed name.
    EXPECT_TRUE(node.auditRecords->Contains("@unauthenticated:mgmt01"));
}

TEST_F(ServerEndToEndTest, NamedGrantsNeedACertificate) {
    // mgmt01 holds every right, but a plain-HTTP caller only claims to be it.
    StartNode("mgmt01 = all\n");
    const MessageForwarder forwarder = Forwarder();
    EXPECT_THROW(forwarder.SendListRequest(RP::kListMethod, RP::kListRequest, "localhost", "",
                                           QxConf::SelectionImpl()),
                 QxSecAuth::NotAuthorizedException);
    // An install is refused in the same way as a list. The server decides by the identity it could
    // prove, and without a certificate that is not mgmt01.
    EXPECT_THROW(forwarder.SendInstallRequest(RP::kInstallMethod, RP::kInstallRequest, "localhost", "p_header.xml",
                                              PolicyArray("pol-9"), QxConf::InstallOptionsImpl(), RP::kInstallPolicy),
                 QxSecAuth::NotAuthorizedException);
    // Both calls were refused, yet the audit log names the caller, with the unauthenticated
    // identity in front of the claimed alias.
    EXPECT_TRUE(node.auditRecords->Contains("@unauthenticated:mgmt01"));
    // This call comes from the same unproven mgmt01 and gets its answer, so checkpolicy does not
    // depend on the rights that the two calls above lacked.
    EXPECT_EQ(node.CallFunction("checkpolicy", {}, "/checkpolicy/tlkrpcserver"), 0);
}

TEST_F(ServerEndToEndTest, CertificateCallersOverHttps) {
    // Must come before StartNode, because the node puts its key store into the messenger options
    // when it starts. In the other order it would listen on plain HTTP while the clients made
    // later use certificates.
    node.UseHttps();
    // The same kind of grant by name that fails over plain HTTP works here, as the certificate
    // proves the name.
    StartNode(std::string(QxTest::TestPki::kSigner) + " = install,list,settings_get,settings_set\n");
    const MessageForwarder forwarder = Forwarder(QxTest::TestPki::kSigner);
    forwarder.SendInstallRequest(RP::kInstallMethod, RP::kInstallRequest, "localhost", "pol-1_header.xml",
                                 PolicyArray("pol-1"), QxConf::InstallOptionsImpl(), RP::kInstallPolicy);
    EXPECT_EQ(forwarder.SendListRequest(RP::kListMethod, RP::kListRequest, "localhost", "", QxConf::SelectionImpl())
                  .GetCount(),
              1);

    // Sets one value and reads it back in a second request. The empty group of the read names no
    // configuration, and the answer must still contain conf.cluster.
    QxMubConfig::ConfigGroup_t group;
    group.GetConfig(String_t("conf.cluster")).SetAttrValue("POLLING_INTERVAL", "17");
    forwarder.SendConfigRequest(RP::kConfigOpMethod, RP::kConfigRequest, RP::kConfigSet, "localhost", "", "", group);
    const QxMubConfig::ConfigGroup_t read = forwarder.SendConfigRequest(
        RP::kConfigOpMethod, RP::kConfigRequest, RP::kConfigGet, "localhost", "", "", QxMubConfig::ConfigGroup_t());
    QxMubConfig::Configuration_t cluster;
    // Fatal, because cluster is filled by this call and the check of its value means nothing if
    // the configuration was not found.
    ASSERT_TRUE(read.FindConfig("conf.cluster", cluster));
    EXPECT_EQ(cluster.GetValue("POLLING_INTERVAL"), String_t("17"));

    // Another certificate holds nothing.
    EXPECT_THROW(Forwarder(QxTest::TestPki::kNoRight)
                     .SendListRequest(RP::kListMethod, RP::kListRequest, "localhost", "", QxConf::SelectionImpl()),
                 QxSecAuth::NotAuthorizedException);
}

// Sixteen clients, each with a policy of its own that it enables and
// disables, all listing and reading settings at the same time.
TEST_F(ServerEndToEndTest, ManyClientsAtOnce) {
    // Makes 3200 calls in all. For each client they are 50 lists, 100 changes of state and 50
    // reads of the settings.
    constexpr int kClients = 16;
    constexpr int kCallsPerClient = 200;
    node.UseHttps();
    StartNode(std::string(QxTest::TestPki::kSigner) + " = install,enable,disable,list,settings_get\n");
    {
        const MessageForwarder installer = Forwarder(QxTest::TestPki::kSigner);
        std::vector<QxMubArray::CharArray_t> arrays;
        for (int c = 0; c < kClients; ++c) arrays.push_back(PolicyArray("load-" + std::to_string(c)));
        // All policies arrive in one package before the first client starts, so every list made
        // under load must already count 16.
        installer.SendInstallRequest(RP::kInstallMethod, RP::kInstallRequest, "localhost", "",
                                     OpsTest::PackageOf(arrays), QxConf::InstallOptionsImpl(), RP::kInstallPackage);
    }

    // Counts the answers that no client should get: a list of the wrong length or an exception
    // other than NoPolicyOperation.
    std::atomic<int> undefined{0};
    // Each thread writes to its own element and the main thread reads after the join, so no lock
    // is needed. The size is fixed before the threads start, because growth would move the
    // elements.
    std::vector<std::string> lastStatus(kClients, "enabled");
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        // The client number is captured by value, since the loop variable moves on while the
        // thread runs. The rest is captured by reference and lives until after the join.
        clients.emplace_back([&, c] {
            // Each client has a forwarder and messenger of its own, so the load meets in the
            // server and not in a shared client object.
            const MessageForwarder forwarder = Forwarder(QxTest::TestPki::kSigner);
            const std::string id = "load-" + std::to_string(c);
            for (int i = 0; i < kCallsPerClient; ++i) {
                try {
                    // Adding the client number shifts the phase, so different requests meet at the
                    // same time: at call 0, client 0 lists, clients 1 and 2 change a state and
                    // client 3 reads settings.
                    switch ((i + c) % 4) {
                        case 0:
                            // Enabling and disabling do not change the number of policies, so the
                            // count must be 16 whatever the other clients are doing.
                            if (forwarder.SendListRequest(RP::kListMethod, RP::kListRequest, "localhost", "",
                                                          QxConf::SelectionImpl())
                                    .GetCount() != kClients)
                                ++undefined;
                            break;
                        case 1:
                        case 2: {
                            // The direction changes every four calls. Client 0 enables at calls 1
                            // and 2 and disables at 5 and 6, so the second of each pair finds
                            // nothing to do.
                            const bool enable = (i / 4) % 2 == 0;
                            try {
                                forwarder.SendSelectionRequest(RP::kPolicyOpMethod, RP::kSelectionRequest,
                                                               enable ? RP::kModeEnable : RP::kModeDisable,
                                                               "localhost", "", ById(id),
                                                               QxConf::PolicyForwarder::OptionsImpl());
                            } catch (const QxConf::NoPolicyOperation&) {
                                // Already in that state: a defined answer.
                            }
                            // Reached after a change and after NoPolicyOperation alike, since the
                            // policy is then in the wanted state in both cases. Any other
                            // exception skips this line and leaves the last confirmed state.
                            lastStatus[c] = enable ? "enabled" : "disabled";
                            break;
                        }
                        default:
                            forwarder.SendConfigRequest(RP::kConfigOpMethod, RP::kConfigRequest, RP::kConfigGet,
                                                        "localhost", "", "", QxMubConfig::ConfigGroup_t());
                            break;
                    }
                } catch (const std::exception& e) {
                    // An exception that left the thread function would end the whole test program,
                    // so it is turned into a failure here. The loop then goes on with the next
                    // call.
                    ++undefined;
                    ADD_FAILURE() << "client " << c << " call " << i << ": " << e.what();
                }
            }
        });
    }
    // Joining comes before the checks: it ends the use of the captured locals and makes the states
    // written by the threads visible here.
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(undefined.load(), 0);

    // The state is what each client did last, and the server still serves.
    const MessageForwarder checker = Forwarder(QxTest::TestPki::kSigner);
    const auto statuses = Statuses(
        checker.SendListRequest(RP::kListMethod, RP::kListRequest, "localhost", "", QxConf::SelectionImpl()));
    // Fatal, because the loop below looks up each id with at(), which throws for a missing one.
    ASSERT_EQ(statuses.size(), static_cast<std::size_t>(kClients));
    // Call 199 falls into a disabling group (199 / 4 is 49, an odd number), and so does the last
    // change of each client. If all calls succeed, every policy ends as disabled, and a lost or
    // swapped update shows as enabled.
    for (int c = 0; c < kClients; ++c) EXPECT_EQ(statuses.at("load-" + std::to_string(c)), lastStatus[c]) << c;
    EXPECT_EQ(node.CallFunction("checkpolicy", {"logfile"}, "/checkpolicy/tlkrpcserver"), 0);
}

}  // namespace
