// Clients that try to hold the server: bodies over the cap in every
// framing, connections that drip their bytes, a second server on the port.
#include "TlkTestSupport.h"

#include <QxTlk/Messenger.h>
#include <QxTlk/RpcClient.h>
#include <QxTlk/RpcServer.h>

#include <QxMub/ConnectException_t.h>

#include <TestPki.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using QxMubStr::String_t;
using namespace QxTlkSoap;
using namespace QxTlkTest;

namespace {

constexpr const char* kRequestHead = "POST /node/rpc HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n";

// A raw TCP connection to the server, from a loopback address of its own
// choosing (all of 127/8 reaches the loopback device).
class RawConnection {
public:
    RawConnection(int port, const char* from = "127.0.0.1") {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&server), sizeof(server)) == 0;
    }
    ~RawConnection() { ::close(m_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return m_connected; }
    // False once the server has closed (or reset) the connection.
    bool Send(const std::string& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // What the server sends until it closes, or until waitMs pass without a byte.
    std::string ReadUntilClosed(int waitMs = 5000) {
        std::string got;
        char buffer[4096];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, waitMs) <= 0) {
                m_closed = false;
                return got;
            }
            const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                m_closed = true;
                return got;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
    }
    bool Closed() const { return m_closed; }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
};

class HostileClientTest : public DataRootTest {
protected:
    void StartServer(QxMubConfig::Configuration_t config) {
        QxTlkMsg::Messenger::Options options;
        options.SetBasePath("/node").SetApplicationInfo("tlktest", "01.00");
        if (m_pki) options.SetKeyStore(m_pki->KeyStoreDirectory(), "node01");
        m_server = QxTlkMsg::Messenger(config, options);
        m_rpc = QxTlkRpc::RpcServer(config, QxTlkRpc::RpcServer::Options().SetBasePath("rpc"));
        m_rpc.Register("echo", m_echo);
        m_server.Register(m_rpc.GetMessageHandler(), true, 1);
    }

    // Short deadlines, so that what drips is cut quickly.
    static QxMubConfig::Configuration_t Strict() {
        QxMubConfig::Configuration_t config = TransportConfig("4096");
        config.SetAttrValue("HANDSHAKE_TIMEOUT", "500");
        config.SetAttrValue("HEADER_TIMEOUT", "500");
        config.SetAttrValue("REQUEST_TIMEOUT", "1000");
        config.SetAttrValue("MAX_CONNECTIONS_PER_PEER", "64");
        return config;
    }

    void UsePki() {
        m_pki = std::make_unique<QxTest::TestPki>(Root(), QxTest::KeyType::Ec);
        m_pki->MakeStandard();
        m_pki->Issue("node01", QxTest::TestPki::kCa);
        m_pki->WriteKeyEntry("node01");
        SetNodeSetting("sec.cm.certificates", "CERT_INSTALLED", "true");
    }

    std::int32_t Echo(std::int32_t number) const {
        return EchoNumber(m_server, m_server.IsSecure(), m_pki.get(), number);
    }

    // Connections from another loopback address that send a first piece
    // and then one byte now and then, none of them ever complete.
    std::vector<std::unique_ptr<RawConnection>> Drippers(int count, const std::string& first) const {
        std::vector<std::unique_ptr<RawConnection>> drippers;
        for (int i = 0; i < count; ++i) {
            drippers.push_back(std::make_unique<RawConnection>(m_server.GetListenPort(), "127.0.0.2"));
            drippers.back()->Send(first);
        }
        return drippers;
    }

    std::unique_ptr<QxTest::TestPki> m_pki;
    EchoHandler m_echo;
    QxTlkRpc::RpcServer m_rpc;
    QxTlkMsg::Messenger m_server;
};

}  // namespace

// The body cap holds for a declared length, for chunks and for a body sent
// without either: each is refused without waiting for the rest, so that
// the server never reads (or holds) more than the cap of it.
TEST_F(HostileClientTest, BodiesOverTheCapAreRefusedWhateverTheFraming) {
    StartServer(Strict());
    std::string chunk(16 * 1024, 'a');
    std::string chunked;
    for (int i = 0; i < 4; ++i) chunked += "4000\r\n" + chunk + "\r\n";
    struct Case {
        const char* name;
        std::string head;
        std::string body;
        const char* expect;
    } cases[] = {
        {"declared length", std::string(kRequestHead) + "Content-Length: 1000000000\r\n\r\n", "<a>", "exceeds the limit of 4096"},
        {"chunked", std::string(kRequestHead) + "Transfer-Encoding: chunked\r\n\r\n", chunked, "exceeds the limit of 4096"},
        // Without a length a request has no body: what follows is no request.
        {"no length", std::string(kRequestHead) + "\r\n", chunk, "HTTP/1.1 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection raw(m_server.GetListenPort());
        ASSERT_TRUE(raw.Connected());
        raw.Send(c.head);
        raw.Send(c.body);
        // The answer comes and the connection ends, although the client
        // still owes most of what it announced.
        const std::string answer = raw.ReadUntilClosed();
        EXPECT_TRUE(Contains(answer, c.expect)) << answer.substr(0, 400);
        EXPECT_TRUE(raw.Closed());
    }
    EXPECT_EQ(m_echo.calls, 0);
    EXPECT_EQ(Echo(2), 4);
}

TEST_F(HostileClientTest, DrippingClientsDoNotKeepOthersOut) {
    StartServer(Strict());
    // More than one peer may hold: those over its limit are closed at once.
    auto drippers = Drippers(100, std::string(kRequestHead) + "X-Slow: ");
    for (int round = 0; round < 3; ++round) {
        for (auto& d : drippers) d->Send("x");
        EXPECT_EQ(Echo(round), 2 * round);
    }
    // The head deadline cuts every one of them.
    for (auto& d : drippers) {
        d->ReadUntilClosed();
        EXPECT_TRUE(d->Closed());
    }
}

TEST_F(HostileClientTest, DrippingTlsHandshakesDoNotKeepOthersOut) {
    UsePki();
    StartServer(Strict());
    ASSERT_TRUE(m_server.IsSecure());
    // The first bytes of a TLS record holding a ClientHello, never finished.
    const std::string hello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    auto drippers = Drippers(40, hello);
    EXPECT_EQ(Echo(3), 6);
    for (auto& d : drippers) {
        d->ReadUntilClosed();
        EXPECT_TRUE(d->Closed());
    }
}

TEST_F(HostileClientTest, SlowBodyIsCutAtTheRequestDeadline) {
    StartServer(Strict());
    RawConnection raw(m_server.GetListenPort());
    raw.Send(std::string(kRequestHead) + "Content-Length: 3000\r\n\r\n<a>");
    // A byte every 100 ms would take five minutes; the deadline is a second.
    const auto start = std::chrono::steady_clock::now();
    while (raw.Send("x") && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        ::usleep(100 * 1000);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(HostileClientTest, SecondServerOnAPortInUseFailsToStart) {
    StartServer(Strict());
    QxMubConfig::Configuration_t same = Strict();
    same.SetAttrValue("SERVER_PORT", std::to_string(m_server.GetListenPort()).c_str());
    try {
        QxTlkMsg::Messenger second(same, QxTlkMsg::Messenger::Options().SetBasePath("/node"));
        ADD_FAILURE() << "a second server shares the port";
    } catch (const QxMubNet::ConnectException_t& e) {
        EXPECT_TRUE(Contains(e.what(), "in use")) << e.what();
    }
    EXPECT_EQ(Echo(5), 10);
}

TEST_F(HostileClientTest, StopCutsDrippingClientsAtOnce) {
    StartServer(TransportConfig());  // deadlines far away
    auto drippers = Drippers(20, std::string(kRequestHead) + "X-Slow: ");
    RawConnection body(m_server.GetListenPort());
    body.Send(std::string(kRequestHead) + "Content-Length: 3000\r\n\r\n<a>");
    EXPECT_EQ(Echo(1), 2);
    m_server.Close();
    for (auto& d : drippers) {
        d->ReadUntilClosed();
        EXPECT_TRUE(d->Closed());
    }
    body.ReadUntilClosed();
    EXPECT_TRUE(body.Closed());
}
