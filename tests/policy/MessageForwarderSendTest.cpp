// The request transport's four send operations against a node serving the
// handlers over fakes: what travels, and what each answer becomes.

#include "ServerTestSupport.h"

#include <QxConf/ConfException.h>
#include <QxConf/MessageForwarder.h>
#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/TransferException.h>

#include <QxCtrl/ControlException.h>
#include <QxSecAuth/NotAuthorizedException.h>

#include <QxTlk/RpcServer.h>
#include <QxTlk/RpcServerCall.h>
#include <QxTlk/RpcServerHandler.h>

#include <QxMub/ConnectException_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/RefPtr_t.h>

#include <gtest/gtest.h>

#include <LoopbackPort.h>

namespace {

using QxConf::MessageForwarder;
using QxMubStr::String_t;
using ServerTest::Node;
namespace RP = QxConf::RemoteProtocol;

// Runs the call and returns a copy of the exception as an E, so a test can look into it after the
// handler has ended. An exception of an unrelated type passes through to the test framework.
template <typename E, typename F>
E Caught(F&& call) {
    try {
        call();
    } catch (const E& e) {
        return e;
    }
    // Thrown outside the try block, so the handler above cannot take it for the expected exception
    // even where E is a base of std::runtime_error.
    throw std::runtime_error("no exception of the expected kind");
}

class MessageForwarderSendTest : public ::testing::Test {
protected:
    // The node has to be started first, because Forwarder() by default asks its messenger for the
    // listening port.
    void SetUp() override { node.Start(); }

    // A forwarder on a client messenger naming mgmt01, addressing the node
    // as "localhost" (plain HTTP: no certificate installed).
    MessageForwarder Forwarder(int port = -1) {
        // A negative port selects the fixture's node; a test that wants another server passes that
        // server's port. The setting is written before the client is requested and the forwarder
        // built.
        Node::SetLocal("tlk.http.ext.conf", "REMOTE_PORT",
                       std::to_string(port < 0 ? node.messenger.GetListenPort() : port));
        return MessageForwarder(node.Client());
    }

    static QxConf::SelectionImpl ByType(const char* type) {
        QxConf::SelectionImpl selection;
        selection.SetPolicyTypeName(type);
        return selection;
    }

    // The framework builds a new fixture for each test, so grants, recorded calls and onCall never
    // carry over.
    Node node;
};

TEST_F(MessageForwarderSendTest, EachRequestReachesItsHandler) {
    // 511 sets the nine lowest bits, 1 through 256, so no request in this test is refused for a
    // missing right.
    node.rights.Grant(511);
    QxConf::PolicyContainer headers;
    QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> header(new QxConf::PolicyHeaderImpl());
    header->SetContainerId("a-1");
    header->SetName("Disk");
    header->SetTypeName("logfile");
    headers.GetImpl()->Add(header.Get());
    node.operations.listResult = headers;
    MessageForwarder forwarder = Forwarder();

    QxConf::InstallOptionsImpl install;
    install.SetEnabled();
    // The blanks around the host are deliberate: the request must still arrive at the node.
    forwarder.SendInstallRequest(RP::kInstallMethod, RP::kInstallRequest, " localhost ", "a-1_header.xml",
                                 QxMubArray::CharArray_t("array"), install, RP::kInstallPolicy);
    QxConf::PolicyForwarder::OptionsImpl options;
    options.SetNotify(false);
    // The type is sent as "LogFile" but is expected at the operation as "logfile", which the check
    // of selectionValue below pins down.
    forwarder.SendSelectionRequest(RP::kPolicyOpMethod, RP::kSelectionRequest, RP::kModeSetOwner, "localhost", "ops",
                                   ByType("LogFile"), options);
    const QxConf::PolicyContainer listed =
        forwarder.SendListRequest(RP::kListMethod, RP::kListRequest, "localhost", "", ByType("logfile"));
    ASSERT_EQ(listed.GetCount(), 1);
    EXPECT_EQ(listed.GetPolicyHeader(0).GetName(), String_t("Disk"));

    // Each send returns before the next begins, so the records are indexed in sending order. The
    // size is asserted first because the indexing below relies on it.
    const auto calls = node.operations.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "InstallTask");
    EXPECT_EQ(calls[0].bytes, "array");
    EXPECT_EQ(calls[0].enableState, QxConf::EnableEnabled);
    EXPECT_EQ(calls[1].name, "SetOwner");
    EXPECT_EQ(calls[1].string1, "ops");
    EXPECT_FALSE(calls[1].notify);
    EXPECT_EQ(calls[1].selectionValue, "logfile");
    EXPECT_EQ(calls[2].name, "GetPolicyContainer");
    // Over plain HTTP the sender's name is only claimed, so the client's mgmt01 appears behind the
    // "@unauthenticated:" prefix.
    for (const auto& call : calls) EXPECT_EQ(call.originator, "@unauthenticated:mgmt01");
}

TEST_F(MessageForwarderSendTest, AnswersOtherThanSuccessRaise) {
    node.rights.Grant(1 | 2 | 16);
    MessageForwarder forwarder = Forwarder();
    const QxMubMsg::Message_t cause = QxMubMsg::CreateError_t(String_t("the node's cause"));

    // The fake operation throws inside the node, so the exception has to cross the wire as an
    // answer and be raised again by the forwarder. The lambda refers to the local cause, while the
    // node outlives this test body; onCall is cleared further down.
    node.operations.onCall = [&](const ServerTest::OpCall&) { throw QxConf::PolicyOwnerError(cause); };
    auto owner = Caught<QxConf::PolicyOwnerError>([&] {
        forwarder.SendInstallRequest(RP::kInstallMethod, RP::kInstallRequest, "localhost", "p_header.xml",
                                     QxMubArray::CharArray_t("x"), QxConf::InstallOptionsImpl(), RP::kInstallPolicy);
    });
    // The first message is the forwarder's own, number 131; the node's cause must still be found
    // in the full text.
    EXPECT_EQ(owner.GetMessageList()[0].GetNumber(), 131u);
    EXPECT_NE(std::string(owner.what()).find("the node's cause"), std::string::npos) << owner.what();

    node.operations.onCall = [&](const ServerTest::OpCall&) { throw QxConf::PolicyNotFoundError(cause); };
    auto notFound = Caught<QxConf::PolicyNotFoundError>([&] {
        forwarder.SendSelectionRequest(RP::kPolicyOpMethod, RP::kSelectionRequest, RP::kModeRemove, "localhost", "",
                                       ByType("logfile"), QxConf::PolicyForwarder::OptionsImpl());
    });
    EXPECT_EQ(notFound.GetMessageList()[0].GetNumber(), 138u);
    // onCall still throws PolicyNotFoundError here, so listing meets the same failure; this time
    // the text naming the host is checked.
    auto listNotFound = Caught<QxConf::PolicyNotFoundError>(
        [&] { forwarder.SendListRequest(RP::kListMethod, RP::kListRequest, "localhost", "", ByType("logfile")); });
    EXPECT_EQ(listNotFound.GetMessageList()[0].GetText(), String_t("No policies found for host 'localhost'."));

    // Refused: the enable right is missing.
    node.operations.onCall = nullptr;
    // With onCall cleared the fake no longer throws, so this exception can only come from the
    // rights check against the grants 1, 2 and 16.
    auto refused = Caught<QxSecAuth::NotAuthorizedException>([&] {
        forwarder.SendSelectionRequest(RP::kPolicyOpMethod, RP::kSelectionRequest, RP::kModeEnable, "localhost", "",
                                       ByType("logfile"), QxConf::PolicyForwarder::OptionsImpl());
    });
    EXPECT_EQ(refused.GetMessageList()[0].GetNumber(), 140u);

    // Settings calls over plain HTTP are never authenticated.
    auto settings = Caught<QxSecAuth::NotAuthorizedException>([&] {
        forwarder.SendConfigRequest(RP::kConfigOpMethod, RP::kConfigRequest, RP::kConfigGet, "localhost", "", "",
                                    QxMubConfig::ConfigGroup_t());
    });
    EXPECT_EQ(settings.GetMessageList()[0].GetNumber(), 145u);
}

TEST_F(MessageForwarderSendTest, WrongRequestKindFailsBeforeAnythingElse) {
    MessageForwarder forwarder = Forwarder();
    const QxConf::InstallOptionsImpl install;
    const QxConf::PolicyForwarder::OptionsImpl options;
    // Each row gives a plain number where the other tests pass the request constant belonging to
    // that method, along with the message number expected. Hosts are left empty, so a check of the
    // host made earlier would show up as a different error.
    const struct {
        unsigned number;
        std::function<void()> send;
    } rows[] = {
        {130, [&] { forwarder.SendInstallRequest(RP::kInstallMethod, 2, "", "", {}, install, 1); }},
        {136, [&] { forwarder.SendSelectionRequest(RP::kPolicyOpMethod, 1, 4, "", "", ByType("x"), options); }},
        {142, [&] { forwarder.SendListRequest(RP::kListMethod, 5, "", "", ByType("x")); }},
        {144, [&] { forwarder.SendConfigRequest(RP::kConfigOpMethod, 4, 17, "", "", "", {}); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.number);
        auto e = Caught<QxMubMsg::IllegalStateError_t>(row.send);
        EXPECT_EQ(e.GetMessageList()[0].GetNumber(), row.number);
    }
    // No operation was recorded, so none of the four requests got as far as the node's operations.
    EXPECT_TRUE(node.operations.Calls().empty());
}

// A node that answers "list" without the container argument.
class BareListHandler : public QxTlkRpc::RpcServerHandler {
public:
    // Sends a return value and a text but no container. The argument array points at locals, so
    // the response has to be sent before this method returns.
    void Process(QxTlkRpc::RpcServerCall& call) override {
        call.ReadRequest(0, nullptr);
        QxTlkSoap::SOAPArgInt value(RP::kPolicySelectionRetValue, 1);
        QxTlkSoap::SOAPArgUnicodeString text(RP::kPolicySelectionRetString, String_t("ok"));
        QxTlkSoap::SOAPElement* args[] = {&value, &text};
        auto& response = call.CreateResponse();
        response.SetArgs(2, args);
        response.SendResponse("UTF-8");
    }
};

TEST_F(MessageForwarderSendTest, ListAnswerWithoutContainerFailsWith153) {
    // Declared ahead of the messenger and the server, so it outlives both while they may still
    // call it.
    BareListHandler handler;
    QxTlkMsg::Messenger bare(Node::TransportConfig(), QxTlkMsg::Messenger::Options());
    QxTlkRpc::RpcServer server(Node::TransportConfig(),
                               QxTlkRpc::RpcServer::Options().SetBasePath("/com.zt.qx.conf.core/tlkrpcserver"));
    server.Register(RP::kListMethod, handler);
    bare.Register(server.GetMessageHandler(), true, 1);
    // Passing the bare server's port steers the request away from the fixture's own node, which is
    // running too.
    MessageForwarder forwarder = Forwarder(bare.GetListenPort());
    auto e = Caught<QxConf::PolicyNotFoundError>(
        [&] { forwarder.SendListRequest(RP::kListMethod, RP::kListRequest, "localhost", "", ByType("x")); });
    // The answer carries a value and the text "ok", yet without a container it must become an
    // error rather than an empty list.
    EXPECT_EQ(e.GetMessageList()[0].GetNumber(), 153u);
}

// Two exception types have to be told apart, so this test catches by hand instead of using Caught.
// Reaching the empty ConnectException_t handler is the passing outcome; a TransferException would
// mean the forwarder had wrapped the failure, and any other type escapes and fails the test.
TEST_F(MessageForwarderSendTest, TransportFailuresPassUnchanged) {
    // Bound, not listening: connections are refused.
    QxTest::LoopbackPort refusing;
    MessageForwarder forwarder = Forwarder(refusing.Port());
    try {
        forwarder.SendListRequest(RP::kListMethod, RP::kListRequest, "localhost", "", ByType("x"));
        ADD_FAILURE() << "no exception";
    } catch (const QxConf::TransferException& e) {
        ADD_FAILURE() << "translated: " << e.what();
    } catch (const QxMubNet::ConnectException_t&) {
    }
}

}  // namespace
