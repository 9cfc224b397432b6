// Calls over loopback through real messengers: plain HTTP, HTTPS with a
// test PKI, the refusals, the limits and Close.
#include "TlkTestSupport.h"

#include <QxTlk/Messenger.h>
#include <QxTlk/RpcClient.h>
#include <QxTlk/RpcServer.h>
#include <QxTlk/SOAPException.h>

#include <QxMub/ConnectException_t.h>
#include <QxMub/IllegalStateError_t.h>

#include <TestPki.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using QxMubStr::String_t;
using namespace QxTlkSoap;
using namespace QxTlkTest;

namespace {

// What one call brought back: the two answer arguments and the name of the answer's element.
struct EchoResult {
    String_t echo;
    std::int32_t twice = 0;
    String_t answerName;
};

// Starts a server and calls it through separate sending messengers. Whether both sides use TLS
// hangs on m_pki alone: while it is null they speak plain HTTP, and after UsePki they take their
// keys from its key store.
class LoopbackTest : public DataRootTest {
protected:
    // A node messenger serving "echo" at /node/rpc.
    void StartServer(const char* maxBody = nullptr, const char* address = nullptr) {
        QxTlkMsg::Messenger::Options options;
        options.SetBasePath("/node").SetApplicationInfo("tlktest", "01.00");
        if (m_pki) options.SetKeyStore(m_pki->KeyStoreDirectory(), "node01");
        QxMubConfig::Configuration_t config = TransportConfig(maxBody);
        if (address != nullptr) config.SetAttrValue("SERVER_ADDRESS", address);
        m_server = QxTlkMsg::Messenger(config, options);
        // The RPC server gets the same body cap as the messenger. Its base path "rpc" lies under
        // the messenger's "/node", which gives the "/node/rpc" that Address uses by default.
        m_rpc = QxTlkRpc::RpcServer(TransportConfig(maxBody), QxTlkRpc::RpcServer::Options().SetBasePath("rpc"));
        m_rpc.Register("echo", m_echo);
        m_server.Register(m_rpc.GetMessageHandler(), true, 1);
    }

    // Has to come before StartServer and Client, which look at m_pki when they build their
    // messengers. It gives the server's alias, node01, a certificate of the test CA, and marks
    // certificates as installed in the node's settings.
    void UsePki() {
        m_pki = std::make_unique<QxTest::TestPki>(Root(), QxTest::KeyType::Ec);
        m_pki->MakeStandard();
        m_pki->Issue("node01", QxTest::TestPki::kCa);
        m_pki->WriteKeyEntry("node01");
        SetNodeSetting("sec.cm.certificates", "CERT_INSTALLED", "true");
    }

    // With a PKI the alias picks the key entry whose certificate is presented. Without one there
    // is no key store directory, and the alias itself is the name the server sees as originator.
    QxTlkMsg::Messenger Client(const char* alias) const {
        QxTlkMsg::Messenger::Options options;
        options.SendOnly(true);
        if (m_pki) {
            options.SetKeyStore(m_pki->KeyStoreDirectory(), alias);
        } else {
            options.SetKeyStore({}, alias);
        }
        return QxTlkMsg::Messenger(TransportConfig(), options);
    }

    // Scheme and port come from the server as it is now, so a test that needs the address of a
    // closed server takes it before Close.
    std::string Address(const char* path = "/node/rpc") const {
        return std::string(m_server.IsSecure() ? "https" : "http") + "://127.0.0.1:" +
               std::to_string(m_server.GetListenPort()) + path;
    }

    // Makes one call and waits for its answer. An empty address means the running server, an empty
    // targetId asks for no particular node. Refusals and failures leave as exceptions, which the
    // tests below tell apart by type and text.
    EchoResult Echo(const QxTlkMsg::Messenger& messenger, const String_t& text, std::int32_t number,
                    const char* targetId = "", const std::string& address = "", const char* method = "echo") const {
        QxTlkRpc::RpcClient client(TransportConfig(), messenger);
        QxTlkRpc::RpcCall call = client.CreateCall(QxMubNet::URI_t(address.empty() ? Address() : address),
                                                   QxTlkRpc::RpcCall::Options().SetTargetID(targetId));
        SOAPArgUnicodeString textArg("Text", text);
        SOAPArgInt numberArg("Number", number);
        SOAPElement* args[] = {&textArg, &numberArg};
        call.SetMethod(method);
        call.SetArgs(2, args);
        EchoResult result;
        // These receivers hold pointers into result, and Invoke writes the answer's values through
        // them; result has to be in place before the call and outlive it.
        SOAPArgUnicodeString echo("Echo", &result.echo);
        SOAPArgInt twice("Twice", &result.twice);
        SOAPElement* receivers[] = {&echo, &twice};
        QxTlkRpc::RpcResponse response = call.Invoke(2, receivers, "UTF-8");
        result.answerName = response.GetMethod();
        return result;
    }

    // Members are destroyed from the last to the first: the messenger goes before the RPC server
    // registered with it, and that one before the handler it calls.
    std::unique_ptr<QxTest::TestPki> m_pki;
    EchoHandler m_echo;
    QxTlkRpc::RpcServer m_rpc;
    QxTlkMsg::Messenger m_server;
};

}  // namespace

TEST_F(LoopbackTest, CallOverPlainHttp) {
    StartServer();
    ASSERT_FALSE(m_server.IsSecure());
    const auto client = Client("mgmt01");
    // The two bytes c3 a4 are one UTF-8 character, so the text also shows that what is not ASCII
    // survives both directions.
    const EchoResult result = Echo(client, "hello \xc3\xa4", 21, "node01");
    EXPECT_EQ(result.echo, String_t("hello \xc3\xa4"));
    EXPECT_EQ(result.twice, 42);
    EXPECT_EQ(result.answerName, String_t("echoResponse"));
    EXPECT_EQ(m_echo.originator, String_t("mgmt01"));  // what the client names
    EXPECT_FALSE(m_echo.authenticated);
    EXPECT_EQ(m_echo.targetId, String_t("node01"));
    // Kept connections serve the calls that follow.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Echo(client, "again", i).twice, 2 * i);
    EXPECT_EQ(m_echo.begun, m_echo.ended);
    // The name the request transport uses, and an address without a port,
    // which goes to REMOTE_PORT.
    const std::string port = std::to_string(m_server.GetListenPort());
    EXPECT_EQ(Echo(client, "named", 1, "", "http://localhost:" + port + "/node/rpc").twice, 2);
    QxMubConfig::Configuration_t remote = TransportConfig();
    remote.SetAttrValue("REMOTE_PORT", port);
    QxTlkRpc::RpcClient rpc(remote, client);
    QxTlkRpc::RpcCall call = rpc.CreateCall(QxMubNet::URI_t("http://127.0.0.1/node/rpc"), QxTlkRpc::RpcCall::Options());
    call.SetMethod("echo");
    // The call carries no arguments, and the answer's number is then 0. Starting from -1 shows
    // that the 0 was read from the answer and not left over.
    std::int32_t twice = -1;
    SOAPArgInt receiver("Twice", &twice);
    SOAPElement* receivers[] = {&receiver};
    call.Invoke(1, receivers, "UTF-8");
    EXPECT_EQ(twice, 0);
}

namespace {

// An IPv4 address of this host that is not a loopback address; "" if none.
std::string OutsideAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return "";
    std::string found;
    for (const ifaddrs* a = list; a != nullptr && found.empty(); a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test comes before the
        // family is read. Only AF_INET entries pass, which makes the cast to sockaddr_in below
        // valid.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET_ADDRSTRLEN];
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) != nullptr) found = text;
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace

TEST_F(LoopbackTest, PlainHttpServesLoopbackOnly) {
    // Listening on every interface makes the outside address reachable in principle, so that a
    // missing answer there is the server's doing and not the lack of a listener.
    StartServer(nullptr, "0.0.0.0");
    httplib::Client local("127.0.0.1", m_server.GetListenPort());
    // Any HTTP answer will do, an error status too: the result is false only if no response came.
    EXPECT_TRUE(local.Post("/node/rpc", "x", "text/xml"));
    const std::string outside = OutsideAddress();
    if (outside.empty()) GTEST_SKIP() << "no address but loopback";
    httplib::Client remote(outside, m_server.GetListenPort());
    // Keeps the test short where the connection attempt is dropped without an answer instead of
    // refused.
    remote.set_connection_timeout(2, 0);
    EXPECT_FALSE(remote.Post("/node/rpc", "x", "text/xml")) << outside;
}

TEST_F(LoopbackTest, CallOverHttpsNamesTheCertificate) {
    UsePki();
    StartServer();
    ASSERT_TRUE(m_server.IsSecure());
    // The target id is held against the name in the server's certificate, here node01, the one
    // that UsePki issued.
    const EchoResult result = Echo(Client(QxTest::TestPki::kSigner), "secure", 4, "node01");
    EXPECT_EQ(result.echo, String_t("secure"));
    EXPECT_EQ(result.twice, 8);
    EXPECT_EQ(m_echo.originator, String_t(QxTest::TestPki::kSigner));
    // The same call over plain HTTP leaves this false; here the name comes from a certificate the
    // server verified.
    EXPECT_TRUE(m_echo.authenticated);
    // Without a target id any server certified by a trusted issuer will do.
    EXPECT_EQ(Echo(Client(QxTest::TestPki::kSigner), "x", 1).twice, 2);
}

TEST_F(LoopbackTest, HttpsRefusesWhatTheKeyStoreDoesNotVouchFor) {
    UsePki();
    StartServer();
    // Clients whose certificate the node cannot verify.
    for (const char* alias : {QxTest::TestPki::kUntrusted, QxTest::TestPki::kExpired}) {
        EXPECT_THROW(Echo(Client(alias), "x", 1), QxMubNet::ConnectException_t) << alias;
    }
    // A client without a key entry cannot call at all.
    EXPECT_THROW(Echo(Client("nobody"), "x", 1), QxMubNet::ConnectException_t);
    // A server that is not the node meant, and the caller is told so.
    try {
        Echo(Client(QxTest::TestPki::kSigner), "x", 1, "node02");
        ADD_FAILURE() << "node01 answered for node02";
    } catch (const QxMubNet::ConnectException_t& e) {
        EXPECT_TRUE(Contains(e.what(), "names 'node01', not the target id 'node02'")) << e.what();
    }
    // Plain HTTP to the TLS port.
    const std::string plain = "http://127.0.0.1:" + std::to_string(m_server.GetListenPort()) + "/node/rpc";
    EXPECT_THROW(Echo(Client(QxTest::TestPki::kSigner), "x", 1, "", plain), QxMubNet::ConnectException_t);
    // None of the calls above got as far as the handler, whichever side refused.
    EXPECT_EQ(m_echo.calls, 0);
}

// Each new messenger reads its key entry as it is now: another key pair
// under the same alias presents the other certificate (the key read before
// would not match it), and a key file that others may read is refused.
TEST_F(LoopbackTest, AClientsChangedKeyEntryIsReadAgain) {
    UsePki();
    StartServer();
    EXPECT_EQ(Echo(Client(QxTest::TestPki::kSigner), "x", 1).twice, 2);
    EXPECT_EQ(m_echo.originator, String_t(QxTest::TestPki::kSigner));

    // Puts another certificate, with its key, under the alias used before. The originator then
    // changes although the alias does not: the name is taken from the certificate.
    m_pki->WriteKeyEntry(QxTest::TestPki::kSigner, m_pki->Get(QxTest::TestPki::kNoRight));
    EXPECT_EQ(Echo(Client(QxTest::TestPki::kSigner), "x", 1).twice, 2);
    EXPECT_EQ(m_echo.originator, String_t(QxTest::TestPki::kNoRight));

    // Only the permissions change, the key in the file stays usable, so the refusal that follows
    // is due to the group's right to read it.
    std::filesystem::permissions(m_pki->KeyStoreDirectory() / (std::string(QxTest::TestPki::kSigner) + ".key"),
                                 std::filesystem::perms::group_read, std::filesystem::perm_options::add);
    EXPECT_THROW(Echo(Client(QxTest::TestPki::kSigner), "x", 1), QxMubNet::ConnectException_t);
}

// What a messenger prepares ahead changes nothing its calls meet: a call is
// answered as without it, a key entry that cannot be used fails the call
// with the same error, and one that appears after a failed preparation is
// found by the call.
TEST_F(LoopbackTest, PreparingToSendChangesNothingACallMeets) {
    UsePki();
    StartServer();
    const QxTlkMsg::Messenger prepared = Client(QxTest::TestPki::kSigner);
    prepared.PrepareToSend();
    EXPECT_EQ(Echo(prepared, "x", 1, "node01").twice, 2);
    EXPECT_EQ(m_echo.originator, String_t(QxTest::TestPki::kSigner));

    // Gives the error's text, so that a prepared and an unprepared messenger can be compared word
    // for word. An exception of another type is not caught and fails the test.
    const auto failure = [&](const QxTlkMsg::Messenger& client) {
        try {
            Echo(client, "x", 1);
        } catch (const QxMubNet::ConnectException_t& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    const std::string unprepared = failure(Client("nobody"));
    const QxTlkMsg::Messenger nobody = Client("nobody");
    nobody.PrepareToSend();
    EXPECT_EQ(failure(nobody), unprepared);
    // Without this, two calls that both went through would compare equal above and pass.
    EXPECT_NE(unprepared, "no failure");

    const QxTlkMsg::Messenger later = Client("latecomer");
    later.PrepareToSend();
    // The key entry is written after the preparation that could not find it; the same messenger
    // has to succeed now, so the earlier failure must not stick.
    m_pki->WriteKeyEntry("latecomer", m_pki->Get(QxTest::TestPki::kSigner));
    EXPECT_EQ(Echo(later, "x", 1).twice, 2);
    // A messenger built without configuration has nothing to prepare, and the call has to return
    // without throwing.
    QxTlkMsg::Messenger().PrepareToSend();
}

TEST_F(LoopbackTest, ReservedIdentitiesAreRefused) {
    StartServer();
    // Over plain HTTP the alias is the identity claimed. The second spelling shows that the
    // comparison ignores case, the third that a name of the "@unauthenticated:" form cannot be
    // claimed either.
    for (const char* alias : {"conf.cluster", "CONF.Cluster", "@unauthenticated:x"}) {
        try {
            Echo(Client(alias), "x", 1);
            ADD_FAILURE() << alias << " was served";
        } catch (const SOAPException_t& e) {
            EXPECT_TRUE(Contains(e.what(), "may not present the identity")) << e.what();
        }
    }
    EXPECT_EQ(m_echo.calls, 0);
}

TEST_F(LoopbackTest, ReservedCertificateNameIsRefused) {
    UsePki();
    // Issued by the same CA as node01's certificate, so that the name is the only thing that sets
    // it apart from a client that is served.
    m_pki->Issue("conf.cluster", QxTest::TestPki::kCa);
    m_pki->WriteKeyEntry("conf.cluster");
    StartServer();
    EXPECT_THROW(Echo(Client("conf.cluster"), "x", 1), SOAPException_t);
    EXPECT_EQ(m_echo.calls, 0);
}

// Which of two names would be the identity is a guess: such a certificate
// names no one, as a client and as the node a target id asks for.
TEST_F(LoopbackTest, ACertificateWithTwoCommonNamesIsNoIdentity) {
    UsePki();
    // The last argument adds a second common name, so the certificate carries both twice01 and
    // signer01.
    m_pki->Issue("twice01", QxTest::TestPki::kCa, QxTest::kValidNow, {"signer01"});
    m_pki->WriteKeyEntry("twice01");
    StartServer();
    EXPECT_THROW(Echo(Client("twice01"), "x", 1), SOAPException_t);
    EXPECT_EQ(m_echo.calls, 0);

    m_pki->Issue("node02", QxTest::TestPki::kCa, QxTest::kValidNow, {"node01"});
    // Stored under the alias the server uses, so that the server started next presents the
    // certificate naming both node02 and node01.
    m_pki->WriteKeyEntry("node01", m_pki->Get("node02"));
    // StartServer builds the new messenger before it assigns it, so the running one is dropped
    // first; otherwise both would exist for a moment.
    m_server = QxTlkMsg::Messenger();
    StartServer();
    // Either name could be called a match, and neither may be accepted.
    for (const char* targetId : {"node01", "node02"})
        EXPECT_THROW(Echo(Client(QxTest::TestPki::kSigner), "x", 1, targetId), QxMubNet::ConnectException_t)
            << targetId;
    EXPECT_EQ(m_echo.calls, 0);
}

TEST_F(LoopbackTest, OversizedBodyGetsAFault) {
    StartServer("4096");
    const auto client = Client("mgmt01");
    // 1000 characters and the envelope around them stay under the 4096 bytes; the 8000 below
    // exceed them by the text alone.
    EXPECT_EQ(Echo(client, String_t(std::string(1000, 'a')), 1).twice, 2);
    try {
        Echo(client, String_t(std::string(8000, 'a')), 1);
        ADD_FAILURE() << "an oversized request was served";
    } catch (const SOAPException_t& e) {
        EXPECT_TRUE(Contains(e.what(), "exceeds the limit of 4096 bytes")) << e.what();
    }
    // The connection refused does not spoil the next call.
    EXPECT_EQ(Echo(client, "small", 3).twice, 6);
}

TEST_F(LoopbackTest, OversizedAnswerIsRefusedByTheClient) {
    StartServer();
    // The cap is set for the client only. It bounds what the client reads, not what it sends: the
    // request with its 3000 characters goes out, and the answer that echoes them is what exceeds
    // 2048 bytes.
    QxMubConfig::Configuration_t small = TransportConfig("2048");
    QxTlkMsg::Messenger client(small, QxTlkMsg::Messenger::Options().SendOnly(true).SetKeyStore({}, "mgmt01"));
    QxTlkRpc::RpcClient rpc(small, client);
    QxTlkRpc::RpcCall call = rpc.CreateCall(QxMubNet::URI_t(Address()), QxTlkRpc::RpcCall::Options());
    SOAPArgUnicodeString text("Text", String_t(std::string(3000, 'b')));
    SOAPElement* args[] = {&text};
    call.SetMethod("echo");
    call.SetArgs(1, args);
    try {
        // No receivers are given; the answer has to be refused for its size even though no
        // argument of it is wanted.
        call.Invoke(0, nullptr, "UTF-8");
        ADD_FAILURE() << "an oversized answer was read";
    } catch (const QxMubNet::ConnectException_t& e) {
        EXPECT_TRUE(Contains(e.what(), "exceeds the limit of 2048 bytes")) << e.what();
    }
}

TEST_F(LoopbackTest, MalformedRequestsGetFaults) {
    StartServer();
    httplib::Client raw("127.0.0.1", m_server.GetListenPort());
    raw.set_tcp_nodelay(true);
    struct Case {
        const char* path;
        const char* body;
        int status;
    };
    // A body that cannot be parsed, or an empty one, on a served path is a 500, and a path without
    // a handler is a 404. The fault code blames the client in each case.
    for (const Case& c : {Case{"/node/rpc", "<not-soap", 500}, Case{"/node/rpc", "", 500},
                          Case{"/node/other", "<x/>", 404}, Case{"/", "<x/>", 404}}) {
        const auto res = raw.Post(c.path, c.body, "text/xml; charset=utf-8");
        // Stops the test if no response came, since the lines below read through res.
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path << " " << c.body;
        EXPECT_EQ(FaultCode(res->body), "SOAP-ENV:Client") << res->body;
    }
    const auto get = raw.Get("/node/rpc");
    ASSERT_TRUE(get);
    // Which error status a GET gets is left open, but its body has to be a SOAP fault as well.
    EXPECT_GE(get->status, 400);
    EXPECT_EQ(FaultCode(get->body), "SOAP-ENV:Client") << get->body;
}

TEST_F(LoopbackTest, FaultsReachTheCallerAsConnectFailures) {
    StartServer();
    const auto client = Client("mgmt01");
    QxTlkRpc::RpcClient rpc(TransportConfig(), client);
    QxTlkRpc::RpcCall unknown = rpc.CreateCall(QxMubNet::URI_t(Address()), QxTlkRpc::RpcCall::Options());
    unknown.SetMethod("nosuchmethod");
    try {
        unknown.Invoke(0, nullptr, "UTF-8");
        ADD_FAILURE();
    } catch (const QxMubNet::ConnectException_t& e) {
        // The exception's text carries the fault's reason and also its code, so a caller who sees
        // only a connect failure can still tell what was wrong.
        EXPECT_TRUE(Contains(e.what(), "Unknown method 'nosuchmethod'")) << e.what();
        EXPECT_TRUE(Contains(e.what(), "SOAP-ENV:Client")) << e.what();
    }
    // The server answers here, with a fault for a path nobody serves. After Close nothing answers,
    // and the failure is one of connecting.
    EXPECT_THROW(Echo(client, "x", 1, "", Address("/node/missing")), SOAPException_t);
    m_server.Close();
    EXPECT_THROW(Echo(client, "x", 1), QxMubNet::ConnectException_t);
}

TEST_F(LoopbackTest, RegistrationRules) {
    StartServer();
    // "/rpc/" and the "rpc" registered by StartServer are the same path once the slashes are set
    // aside, so the second registration collides with the first.
    QxTlkRpc::RpcServer again(TransportConfig(), QxTlkRpc::RpcServer::Options().SetBasePath("/rpc/"));
    EXPECT_THROW(m_server.Register(again.GetMessageHandler(), true, 1), QxMubMsg::IllegalStateError_t);
    auto sender = Client("mgmt01");
    // This messenger has no handler on that path; it refuses because it was built to send only.
    EXPECT_THROW(sender.Register(again.GetMessageHandler(), true, 1), QxMubMsg::IllegalStateError_t);
    m_server.Close();
    // The path "late" is free, which leaves the closed messenger as the reason for the refusal.
    QxTlkRpc::RpcServer late(TransportConfig(), QxTlkRpc::RpcServer::Options().SetBasePath("late"));
    EXPECT_THROW(m_server.Register(late.GetMessageHandler(), true, 1), QxMubMsg::IllegalStateError_t);
}

TEST_F(LoopbackTest, UnreachableNode) {
    StartServer();
    // Taken while the server still runs, because its port is part of the address.
    const std::string address = Address();
    m_server.Close();
    try {
        Echo(Client("mgmt01"), "x", 1, "", address);
        ADD_FAILURE();
    } catch (const QxMubNet::ConnectException_t& e) {
        EXPECT_TRUE(Contains(e.what(), "Could not connect")) << e.what();
    }
}

namespace {

// "echo" that, before answering, waits until the test lets it go.
class GateHandler : public QxTlkRpc::RpcServerHandler {
public:
    // The mutex is released before the inner handler runs, so it guards only the two flags and is
    // not held while the answer is made. finished turns true after the inner handler has returned.
    void Process(QxTlkRpc::RpcServerCall& call) override {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        // The condition is tested before sleeping and after each wakeup, so an Open that came
        // first is not missed and a spurious wakeup does not let the call through.
        changed.wait(lock, [&] { return open; });
        lock.unlock();
        inner.Process(call);
        finished = true;
    }
    // The gate stays open from here on: a later call passes without waiting.
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    void WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    // entered and open are read and written under the mutex. finished is atomic instead, since the
    // closing thread reads it without the lock.
    bool entered = false;
    bool open = false;
    std::atomic<bool> finished{false};
    EchoHandler inner;
};

}  // namespace

TEST_F(LoopbackTest, CloseWaitsForTheCallInProgress) {
    StartServer();
    GateHandler gate;
    m_rpc.Register("slow", gate);
    const auto client = Client("mgmt01");
    EchoResult answered;
    std::thread caller([&] { answered = Echo(client, "late", 5, "", "", "slow"); });
    // Close must find the call inside the handler; without this wait it could run before the
    // request had arrived.
    gate.WaitEntered();

    std::atomic<bool> closed{false};
    // A plain bool is enough: the closing thread writes it, and it is read only after that thread
    // has been joined.
    bool finishedWhenClosed = false;
    std::thread closer([&] {
        m_server.Close();
        // Taken the moment Close returns. Had Close not waited for the handler, this could still
        // be false.
        finishedWhenClosed = gate.finished;
        closed = true;
    });
    // Once new connections are refused, Close is under way.
    const auto probe = Client("probe");
    // Probes are served until Close has begun to turn callers away; the first connect failure ends
    // the loop. Opening the gate earlier could let the call finish before Close had anything to
    // wait for.
    for (;;) {
        try {
            Echo(probe, "probe", 0);
        } catch (const QxMubNet::ConnectException_t&) {
            break;
        }
    }
    // The gate is still shut, so a Close that had already returned would have left the call
    // behind.
    EXPECT_FALSE(closed);
    gate.Open();
    closer.join();
    caller.join();
    EXPECT_TRUE(finishedWhenClosed);
    // The caller gets its full answer, 2 * 5, although new callers were already being refused.
    EXPECT_EQ(answered.twice, 10);
}

namespace {

// Answers each call from what it carries alone, so that calls at once
// share nothing.
class TwiceHandler : public QxTlkRpc::RpcServerHandler {
public:
    // Text and number live on the stack of this call: ReadRequest fills them through the pointers,
    // and the answer is built from them. Storing them in the handler would let calls running at
    // once overwrite each other's values.
    void Process(QxTlkRpc::RpcServerCall& call) override {
        String_t text;
        std::int32_t number = 0;
        SOAPArgUnicodeString textArg("Text", &text);
        SOAPArgInt numberArg("Number", &number);
        SOAPElement* args[] = {&textArg, &numberArg};
        call.ReadRequest(2, args);
        SOAPArgUnicodeString echo("Echo", text);
        SOAPArgInt twice("Twice", number * 2);
        SOAPElement* answer[] = {&echo, &twice};
        auto& response = call.CreateResponse();
        response.SetArgs(2, answer);
        response.SendResponse("UTF-8");
    }
};

}  // namespace

// Threads calling back to back and with pauses (after which the server's
// I/O threads, not the worker that answered, take the connection's next
// request), over their own messengers and over one they share: every
// caller gets the answer to its own call.
TEST_F(LoopbackTest, CallsAtOnceEachGetTheirOwnAnswer) {
    // Declared outside the loop, so that it outlives the servers of both rounds that call it.
    TwiceHandler twice;
    // Plain HTTP has to come first: UsePki sets m_pki, and nothing in the fixture takes it back.
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "HTTPS" : "HTTP");
        if (secure) UsePki();
        StartServer();
        ASSERT_EQ(m_server.IsSecure(), secure);
        m_rpc.Register("twice", twice);
        const char* alias = secure ? QxTest::TestPki::kSigner : "mgmt01";
        const auto shared = Client(alias);
        constexpr int kThreads = 8;
        constexpr int kCalls = 60;
        std::atomic<int> wrong{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop goes on changing it while the threads run.
            // The rest is captured by reference and lives until the joins below.
            callers.emplace_back([&, t] {
                try {
                    const auto own = Client(alias);
                    // Threads with an even number use their own messenger, the four odd ones call
                    // through the shared one at the same time.
                    const QxTlkMsg::Messenger& messenger = t % 2 == 0 ? own : shared;
                    for (int i = 0; i < kCalls; ++i) {
                        // Unique to the call, as i stays below 1000: call 59 of thread 3 sends
                        // 3059 and must get back "3059" and 6118. An answer meant for another call
                        // would not match.
                        const std::int32_t number = t * 1000 + i;
                        const String_t text(std::to_string(number));
                        const EchoResult result = Echo(messenger, text, number, "", "", "twice");
                        if (result.echo != text || result.twice != 2 * number) ++wrong;
                        // Threads 1 and 5 pause, both of them on the shared messenger, before
                        // every tenth call but their first.
                        if (t % 4 == 1 && i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
                    }
                } catch (...) {
                    // An exception that left the thread's function would end the whole program;
                    // counted here, it fails the check after the joins.
                    ++wrong;
                }
            });
        }
        for (auto& caller : callers) caller.join();
        EXPECT_EQ(wrong, 0);
        m_server.Close();
    }
}

// A body far past the cap is refused as soon as its head is read; the
// server reads and throws away the rest the client declared, so that the
// client, still sending, meets the refusal's fault rather than a reset
// connection.
TEST_F(LoopbackTest, BodyFarPastTheCapGetsTheFault) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "HTTPS" : "HTTP");
        if (secure) UsePki();
        StartServer("1048576");
        const auto client = Client(secure ? QxTest::TestPki::kSigner : "mgmt01");
        // The handler and its count are kept over both rounds, so the check below compares with
        // the count at this point and not with zero.
        const int served = m_echo.calls;
        // 3 MiB and 12 MiB against a cap of 1 MiB.
        for (const std::size_t size : {std::size_t{3} << 20, std::size_t{12} << 20}) {
            SCOPED_TRACE(size);
            try {
                Echo(client, String_t(std::string(size, 'a')), 1);
                ADD_FAILURE() << "an oversized request was served";
            } catch (const SOAPException_t& e) {
                // This type has to be caught first: another exception, such as that of a broken
                // connection, falls to the general clause and is reported as the wrong outcome.
                EXPECT_TRUE(Contains(e.what(), "exceeds the limit of 1048576 bytes")) << e.what();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not the fault: " << e.what();
            }
        }
        EXPECT_EQ(m_echo.calls, served);
        // The same messenger goes on working after two refusals.
        EXPECT_EQ(Echo(client, "small", 3).twice, 6);
        m_server.Close();
    }
}

// A body of megabytes comes in hundreds of reads (a TLS record each): the
// handler gets it whole, one over the cap never reaches it however much of
// it has arrived at once, and the next call is served.
TEST_F(LoopbackTest, LargeBodiesArriveWholeOrAreRefused) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "HTTPS" : "HTTP");
        if (secure) UsePki();
        StartServer("4194304");
        ASSERT_EQ(m_server.IsSecure(), secure);
        const auto client = Client(secure ? QxTest::TestPki::kSigner : "mgmt01");
        std::string text(3 << 20, 'x');
        // Changes a letter every 4093 bytes: offset 0 gets 'a', 4093 gets 'l' and 8186 gets 'w'.
        // In a text of nothing but 'x', pieces swapped on the way would go unnoticed.
        for (std::size_t i = 0; i < text.size(); i += 4093) text[i] = static_cast<char>('a' + i % 26);
        EXPECT_EQ(Echo(client, String_t(text), 5).echo, String_t(text));
        const int served = m_echo.calls;
        // 6 MiB against a cap of 4 MiB. The kind of error is left open here; what counts is that
        // the handler's count below has not moved.
        EXPECT_ANY_THROW(Echo(client, String_t(std::string(6 << 20, 'a')), 1));
        EXPECT_EQ(m_echo.calls, served);
        EXPECT_EQ(Echo(client, "small", 3).twice, 6);
        m_server.Close();
    }
}
