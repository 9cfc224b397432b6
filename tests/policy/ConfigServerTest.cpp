// The configuration server: where it serves, "checkpolicy" and "mgrconf",
// Start failures, Stop, and destruction while calls are in progress; and
// the handlers' bounded wait.

#include "PolicyFixture.h"
#include "ServerTestSupport.h"
#include "TestFiles.h"
#include "TraceCapture.h"

#include <QxConf/Authorization.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/PolicyContainerSoapArg.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/RpcPolicyList.h>
#include <QxConf/SelectionSoapArg.h>

#include <PolicyOperationTestAccess.h>
#include <RecordingControl.h>
#include <RecordingSettingsWorker.h>

#include <QxMub/ConnectException_t.h>

#include <gtest/gtest.h>

#include <LoopbackPort.h>

#include <condition_variable>
#include <thread>

namespace {

using QxMubStr::String_t;
using ServerTest::Answer;
using ServerTest::Node;
namespace RP = QxConf::RemoteProtocol;

// The process's policy operation object over fakes, for the plain
// functions, which use it directly.
class ProcessOperation {
public:
    ProcessOperation() {
        // Members are constructed before this body runs and destroyed after the destructor's body,
        // so the operation object is given the fakes only while they exist.
        QxConf::PolicyOperationTestAccess::Reset({&m_control, &m_worker, nullptr});
    }
    ~ProcessOperation() { QxConf::PolicyOperationTestAccess::Reset(); }

private:
    QxTest::RecordingControl m_control;
    QxTest::RecordingSettingsWorker m_worker;
};

class ConfigServerTest : public ::testing::Test {
protected:
    // Puts the files straight into the policy directory, under a subdirectory named after the
    // type, without going through the policy operations. The test calls it before the server
    // starts.
    void InstallPolicy(const char* id, const char* type) const {
        OpsTest::TestPolicy policy;
        policy.Id(id).Type(type);
        OpsTest::WritePolicy(std::filesystem::path(QxConf::DirectoryImpl::GetPolicyDirectory().GetPath().Str()) / type,
                             policy);
    }

    // A configuration server started without a messenger, on a port of its
    // own; answers the port.
    int StartOwnServer() {
        // Only the number is kept; the LoopbackPort object is gone at the end of the statement,
        // before the server starts to listen.
        const int port = QxTest::LoopbackPort().Port();
        // The port has to be in the settings before Start, since it is not passed to the server in
        // any other way.
        Node::SetLocal("tlk.http.ext.conf", "SERVER_PORT", std::to_string(port));
        // The services are plain pointers to objects held by node. The last one is the callback
        // for stopping the worker, which does nothing here.
        node.server = std::make_unique<QxConf::ConfigServer>(
            QxConf::ConfigServer::Services{&node.operations, &node.rights, node.auditLog.get(), [] {}});
        node.server->Start(nullptr);
        return port;
    }

    // A list call to that server through the client, its selection set.
    static QxTlkRpc::RpcCall ListCall(QxTlkRpc::RpcClient& client, int port, QxConf::SelectionSoapArg& selection) {
        QxTlkRpc::RpcCall call = client.CreateCall(
            QxMubNet::URI_t(String_t("http://127.0.0.1:" + std::to_string(port) + "/com.zt.qx.conf.core/tlkrpcserver")),
            QxTlkRpc::RpcCall::Options());
        call.SetMethod(RP::kListMethod);
        // The call gets the address of the caller's selection, so the caller has to keep that
        // object alive until Invoke has returned.
        QxTlkSoap::SOAPElement* args[] = {&selection};
        call.SetArgs(1, args);
        return call;
    }

    Node node;
};

TEST_F(ConfigServerTest, CheckPolicyAnswersForTypeNamesOrAnyPolicy) {
    InstallPolicy("p-1", "configsettings");
    InstallPolicy("p-2", "logfile");
    // The plain functions use the process-wide operation object and not node.operations, so the
    // fakes are put in place before the server can take a call.
    ProcessOperation process;
    node.Start();
    // With a parameter, 0 means that one of the types named in it is installed and 1 that none is.
    // The text is split at blanks and one match is enough: "nosuch logfile" gives 0. Without a
    // parameter the sense is reversed, and 1 reports that there is a policy.
    const struct {
        std::vector<std::string> params;
        std::int32_t answer;
    } rows[] = {
        {{"configsettings"}, 0},
        {{"CONFIGSETTINGS"}, 1},  // installed names are lower-case
        {{"nosuch logfile"}, 0},
        {{"  logfile  "}, 0},
        {{"nosuch", "logfile"}, 1},  // only the first parameter counts
        {{"nosuch"}, 1},
        {{""}, 1},
        {{"   "}, 1},
        {{}, 1},  // without parameter: 1 means some policy is installed
    };
    for (const auto& row : rows) {
        // params[0] may be read only when there is a parameter; the last row has none.
        SCOPED_TRACE(row.params.empty() ? std::string("(none)") : row.params[0]);
        EXPECT_EQ(node.CallFunction("checkpolicy", row.params, "/checkpolicy/tlkrpcserver"), row.answer);
    }
}

TEST_F(ConfigServerTest, CheckPolicyWithoutParameterOnAnEmptyNode) {
    ProcessOperation process;
    node.Start();
    // The counterpart of the last row above: with no policy installed, a call without parameter
    // gives 0, while one that names a type still gives 1.
    EXPECT_EQ(node.CallFunction("checkpolicy", {}, "/checkpolicy/tlkrpcserver"), 0);
    EXPECT_EQ(node.CallFunction("checkpolicy", {"logfile"}, "/checkpolicy/tlkrpcserver"), 1);
    // Each plain function is served on its own path only.
    EXPECT_THROW(node.CallFunction("checkpolicy", {}), QxMubNet::ConnectException_t);
    EXPECT_THROW(node.CallFunction("mgrconf", {}, "/checkpolicy/tlkrpcserver"), QxMubNet::ConnectException_t);
}

TEST_F(ConfigServerTest, MgrConfRereadsTheAuthorizationSettings) {
    const std::filesystem::path file = node.Root() / "authorization.ini";
    OpsTest::Put(file, "[conf]\n");
    QxConf::Authorization authorization(file);
    // Puts the local object in place of the process-wide one, so that "mgrconf" acts on the object
    // the test asks. The previous pointer is put back at the end, because the local object does
    // not outlive the test.
    QxConf::Authorization* previous = QxConf::Authorization::SetReplacement(&authorization);
    node.Start();
    // Shows that the right is missing at first, so the later success can only come from the
    // reread.
    EXPECT_FALSE(authorization.IsAuthorized("mgmt01", QxConf::kRightList));
    OpsTest::Put(file, "[conf]\nmgmt01 = list\n");
    EXPECT_EQ(node.CallFunction("mgrconf", {}), 0);
    // The test never calls Update() itself; the remote call has made the object read the file
    // again.
    EXPECT_TRUE(authorization.IsAuthorized("mgmt01", QxConf::kRightList));
    // Parameters are accepted and make no difference to the answer.
    EXPECT_EQ(node.CallFunction("mgrconf", {"any", "parameters"}), 0);
    QxConf::Authorization::SetReplacement(previous);
}

TEST_F(ConfigServerTest, StartWithoutMessengerServesOnItsOwnBasePath) {
    const int port = StartOwnServer();
    // Start reports problems through this list instead of throwing, so the test has to look at it
    // before it relies on the server.
    EXPECT_TRUE(node.server->GetStartFailures().IsEmpty());
    // The test's own handle only tells the address.
    node.messenger = QxTlkMsg::Messenger();
    QxConf::SelectionSoapArg selection(RP::kPolicySelection);
    QxConf::PolicyContainerSoapArg container(RP::kPolicyContainer);
    QxTlkRpc::RpcClient client(Node::TransportConfig(), node.Client());
    QxTlkRpc::RpcCall call = ListCall(client, port, selection);
    std::int32_t value = 0;
    QxTlkSoap::SOAPArgInt valueArg(RP::kPolicySelectionRetValue, &value);
    // The order follows the reply: first the return value, written into value, then the container.
    QxTlkSoap::SOAPElement* receivers[] = {&valueArg, &container};
    call.Invoke(2, receivers, "UTF-8");
    EXPECT_EQ(value, 8);  // the fake rights grant nothing
}

// The transport refuses a caller naming itself "conf.cluster" (whose
// operations are never audited) or "@...": the attempt is audited.
TEST_F(ConfigServerTest, ReservedIdentityIsRefusedAndAudited) {
    const int port = StartOwnServer();
    for (const char* identity : {"conf.cluster", "@unauthenticated"}) {
        SCOPED_TRACE(identity);
        QxConf::SelectionSoapArg selection(RP::kPolicySelection);
        QxTlkRpc::RpcClient client(Node::TransportConfig(), node.Client(identity));
        QxTlkRpc::RpcCall call = ListCall(client, port, selection);
        // The refusal arrives as an exception. A caller that merely lacks the right gets an
        // ordinary reply with the value 8, as in the test before.
        EXPECT_THROW(call.Invoke(0, nullptr, "UTF-8"), QxMubMsg::Exception_t);
        const std::vector<std::string> records = node.auditRecords->Texts();
        // Ends the test when there is no record, since back() on an empty vector is undefined.
        ASSERT_FALSE(records.empty());
        // Looks at the newest record, because in the second round the list still holds the one
        // from the first.
        EXPECT_NE(records.back().find("AUTH: Calling system '" + std::string(identity) + "'"), std::string::npos)
            << records.back();
    }
}

TEST_F(ConfigServerTest, StartFailureIsReportedNotRaised) {
    // This object stays alive and listening until the end of the test, so the server finds its
    // configured port occupied.
    QxTest::LoopbackPort taken;
    taken.Listen();
    Node::SetLocal("tlk.http.ext.conf", "SERVER_PORT", std::to_string(taken.Port()));

    QxConf::ConfigServer server(QxConf::ConfigServer::Services{&node.operations, &node.rights,
                                                               node.auditLog.get(), [] {}});
    EXPECT_NO_THROW(server.Start());
    const QxMubMsg::MessageList_t failures = server.GetStartFailures();
    // The same failure has to show up twice: in the server's own list, for whoever started it, and
    // in the application log.
    ASSERT_EQ(failures.Size(), 1u);
    EXPECT_EQ(failures[0].GetNumber(), 180u);
    EXPECT_EQ(node.applicationLog.Numbers(), std::vector<unsigned>{180});
    // Stop has to cope with a server that never managed to listen.
    EXPECT_NO_THROW(server.Stop());
}

TEST_F(ConfigServerTest, UnreadableConfigurationFailsBothStepsWithoutRaising) {
    QxConf::ConfigServer server(QxConf::ConfigServer::Services{&node.operations, &node.rights,
                                                               node.auditLog.get(), [] {}});
    // Where the local settings file should be, a directory.
    std::filesystem::create_directories(
        std::filesystem::path(QxMubConfig::ConfigBase_t::GetConfigDirectory().Str()) / "local_settings.ini");
    // A directory cannot be read as a settings file, so reading the configuration fails, and Start
    // must keep that to itself.
    EXPECT_NO_THROW(server.Start());
    // Both numbers appear, in this order: the second step is attempted although the first has
    // failed.
    EXPECT_EQ(node.applicationLog.Numbers(), (std::vector<unsigned>{179, 180}));
    EXPECT_EQ(server.GetStartFailures().Size(), 2u);
    // Nothing is listening, which the port 0 expresses.
    EXPECT_EQ(server.GetListenPort(), 0);
}

TEST_F(ConfigServerTest, StopClosesStopsTheWorkerAndEmptiesTheTemporaryDirectories) {
    const std::filesystem::path incoming = QxConf::DirectoryImpl::GetIncomingDirectory().GetPath().Str();
    const std::filesystem::path temp = QxConf::DirectoryImpl::GetTempDirectory().GetPath().Str();

    // Never started: nothing to close, the rest as always.
    {
        std::atomic<int> stops{0};
        QxConf::ConfigServer server(QxConf::ConfigServer::Services{&node.operations, &node.rights,
                                                                   node.auditLog.get(), [&] { ++stops; }});
        // Each directory gets a file first, so that its disappearance shows a real removal and not
        // a directory that never existed.
        TestFiles::Put(incoming / "left.dat", "x");
        TestFiles::Put(temp / "POL123", "x");
        server.Stop();
        // The worker is stopped even though Start was never called, and exactly once.
        EXPECT_EQ(stops.load(), 1);
        EXPECT_FALSE(std::filesystem::exists(incoming));
        EXPECT_FALSE(std::filesystem::exists(temp));
    }

    node.Start();
    node.rights.Grant(16);
    QxConf::SelectionSoapArg selection(RP::kPolicySelection);
    // A call that succeeds before Stop shows that the connection works, so the exception
    // afterwards is due to Stop. With the right granted the list answers 1 instead of the 8 given
    // for a refusal.
    EXPECT_EQ(node.Call(RP::kListMethod, {&selection}, RP::kPolicySelectionRetValue, RP::kPolicySelectionRetString)
                  .value,
              1);
    node.server->Stop();
    EXPECT_EQ(node.workerStops.load(), 1);
    EXPECT_THROW(
        node.Call(RP::kListMethod, {&selection}, RP::kPolicySelectionRetValue, RP::kPolicySelectionRetString),
        QxMubNet::ConnectException_t);
}

TEST_F(ConfigServerTest, DestroyingTheServerWaitsForCallsInProgress) {
    node.Start();
    node.rights.Grant(16);
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool release = false;
    // Runs inside the operation, on the thread that serves the call, and holds the call open until
    // the test sets release. The wait gives up the mutex meanwhile, so the test can take it.
    node.operations.onCall = [&](const ServerTest::OpCall&) {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    };

    Answer answer;
    // The call needs its own thread, because it blocks until the operation is released.
    std::thread client([&] {
        QxConf::SelectionSoapArg selection(RP::kPolicySelection);
        QxConf::PolicyContainerSoapArg container(RP::kPolicyContainer);
        answer = node.Call(RP::kListMethod, {&selection}, RP::kPolicySelectionRetValue,
                           RP::kPolicySelectionRetString, {&container});
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The destruction may begin only when the call is inside the operation; otherwise there
        // might be nothing to wait for.
        changed.wait(lock, [&] { return entered; });
    }
    // The messenger is the test's: destroying the server leaves it open,
    // and the server itself has to wait for the call.
    std::thread destroyer([&] { node.server.reset(); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so the waiting operation cannot miss it between its check and its
        // wait. The destroyer may or may not have begun waiting by now; the results must be the
        // same.
        release = true;
    }
    changed.notify_all();
    destroyer.join();
    // The client thread writes answer, so it may be read only after this join.
    client.join();
    // The call in progress got its complete reply although its server was being destroyed.
    EXPECT_EQ(answer.value, 1);
    EXPECT_EQ(node.server, nullptr);
}

// The handlers' own wait is bounded: a call that never ends does not hold
// up a destructor for good.
TEST_F(ConfigServerTest, HandlerDestructorWaitsOnceForCallsInProgress) {
    TraceCapture traces;
    QxMubTrc::TraceObj_t::Configure("conf.message=31");
    {
        QxConf::RpcPolicyList idle(QxConf::RequestHandler::Services{&node.operations, &node.rights,
                                                                   node.auditLog.get()});
        // The call is begun and ended, so nothing is open when the block destroys the handler, and
        // the waiting message must not appear.
        idle.BeginCall();
        idle.EndCall();
    }
    EXPECT_FALSE(traces.Contains("RpcPolicyList: Waiting for messages to finish."));
    {
        QxConf::RpcPolicyList busy(QxConf::RequestHandler::Services{&node.operations, &node.rights,
                                                                   node.auditLog.get()});
        // Has no EndCall on purpose: the destructor at the end of the block finds one call open,
        // waits its limited time and then goes on.
        busy.BeginCall();
    }
    // The first trace shows that the destructor did wait. That this line is reached at all shows
    // that the wait came to an end.
    EXPECT_TRUE(traces.Contains("RpcPolicyList: Waiting for messages to finish."));
    EXPECT_TRUE(traces.Contains("Destructor from RpcPolicyList"));
}

}  // namespace
