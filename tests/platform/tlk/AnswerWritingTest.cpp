// How answers go out and the next request is awaited, over plain HTTP and
// TLS: requests sent one after the other are answered whole and in order
// once the client reads, and a client that never reads is cut at the write
// deadline while the worker serves others.
#include "TlkTestSupport.h"

#include <QxTlk/Messenger.h>
#include <QxTlk/RpcClient.h>
#include <QxTlk/RpcServer.h>

#include <TestPki.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using QxMubStr::String_t;
using namespace QxTlkSoap;
using namespace QxTlkTest;

namespace {

// A client connection with a receive window of a few KiB, so that the
// server's answers fill the socket long before they are read.
class LateReader {
public:
    LateReader(int port, SSL_CTX* tls) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int window = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof(window));
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&server), sizeof(server)) == 0;
        if (m_connected && tls != nullptr) {
            m_ssl = SSL_new(tls);
            SSL_set_fd(m_ssl, m_fd);
            m_connected = SSL_connect(m_ssl) == 1;
        }
    }
    ~LateReader() {
        if (m_ssl != nullptr) SSL_free(m_ssl);
        ::close(m_fd);
    }
    LateReader(const LateReader&) = delete;
    LateReader& operator=(const LateReader&) = delete;

    bool Connected() const { return m_connected; }

    bool Send(const std::string& bytes) {
        if (m_ssl != nullptr) return SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // What arrives until the server closes, `enough` holds, or waitMs pass
    // without a byte.
    template <class Enough>
    std::string Read(Enough enough, int waitMs = 10000) {
        std::string got;
        char buffer[4096];
        while (!enough(got)) {
            if (m_ssl == nullptr || SSL_pending(m_ssl) == 0) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, waitMs) <= 0) return got;
            }
            const int n = m_ssl != nullptr ? SSL_read(m_ssl, buffer, sizeof(buffer))
                                           : static_cast<int>(::recv(m_fd, buffer, sizeof(buffer), 0));
            if (n <= 0) {
                m_closed = true;
                return got;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    bool Closed() const { return m_closed; }

private:
    int m_fd = -1;
    SSL* m_ssl = nullptr;
    bool m_connected = false;
    bool m_closed = false;
};

std::string EchoRequest(const std::string& text, int number) {
    const std::string body =
        "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<SOAP-ENV:Body><echo><Text>" + text + "</Text><Number>" + std::to_string(number) +
        "</Number></echo></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return "POST /node/rpc HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\nX-Qx-Originator: mgmt01\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<int> TwiceValues(const std::string& answers) {
    static const std::regex twice("<Twice[^>]*>(-?[0-9]+)</Twice>");
    std::vector<int> values;
    for (auto it = std::sregex_iterator(answers.begin(), answers.end(), twice); it != std::sregex_iterator(); ++it) {
        values.push_back(std::stoi((*it)[1]));
    }
    return values;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class AnswerWritingTest : public DataRootTest, public ::testing::WithParamInterface<bool> {
protected:
    bool Secure() const { return GetParam(); }

    void SetUp() override {
        if (Secure()) {
            m_pki = std::make_unique<QxTest::TestPki>(Root(), QxTest::KeyType::Ec);
            m_pki->MakeStandard();
            m_pki->Issue("node01", QxTest::TestPki::kCa);
            m_pki->WriteKeyEntry("node01");
            SetNodeSetting("sec.cm.certificates", "CERT_INSTALLED", "true");
            m_tls.reset(SSL_CTX_new(TLS_client_method()));
            const auto& me = m_pki->Get(QxTest::TestPki::kSigner);
            SSL_CTX_use_certificate(m_tls.get(), me.certificate.Native());
            SSL_CTX_use_PrivateKey(m_tls.get(), me.privateKey.Native());
        }
        // One worker: a worker that waited for a client would hold up all.
        QxMubConfig::Configuration_t config = TransportConfig();
        config.SetAttrValue("SERVER_THREADS", "1");
        config.SetAttrValue("WRITE_TIMEOUT", "500");
        QxTlkMsg::Messenger::Options options;
        options.SetBasePath("/node");
        if (m_pki) options.SetKeyStore(m_pki->KeyStoreDirectory(), "node01");
        m_server = QxTlkMsg::Messenger(config, options);
        m_rpc = QxTlkRpc::RpcServer(config, QxTlkRpc::RpcServer::Options().SetBasePath("rpc"));
        m_rpc.Register("echo", m_echo);
        m_server.Register(m_rpc.GetMessageHandler(), true, 1);
        ASSERT_EQ(m_server.IsSecure(), Secure());
    }

    std::unique_ptr<LateReader> Connect() {
        auto reader = std::make_unique<LateReader>(m_server.GetListenPort(), m_tls.get());
        EXPECT_TRUE(reader->Connected());
        return reader;
    }

    std::int32_t Echo(std::int32_t number) const {
        return EchoNumber(m_server, Secure(), m_pki.get(), number);
    }

    struct CtxFree {
        void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
    };
    std::unique_ptr<QxTest::TestPki> m_pki;
    std::unique_ptr<SSL_CTX, CtxFree> m_tls;
    EchoHandler m_echo;
    QxTlkRpc::RpcServer m_rpc;
    QxTlkMsg::Messenger m_server;
};

}  // namespace

// Requests sent one after the other without reading: the next request is
// already there when the worker awaits it, and once the client reads,
// every answer arrives whole and in order on the same connection.
TEST_P(AnswerWritingTest, AnswersReadLateArriveWholeAndInOrder) {
    constexpr int kRequests = 12;
    const std::string text(40 * 1024, 't');
    auto reader = Connect();
    std::string requests;
    for (int i = 0; i < kRequests; ++i) requests += EchoRequest(text, i);
    ASSERT_TRUE(reader->Send(requests));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string answers = reader->Read([](const std::string& got) {
        return Count(got, "</SOAP-ENV:Envelope>") >= kRequests;
    });
    std::vector<int> expected;
    for (int i = 0; i < kRequests; ++i) expected.push_back(2 * i);
    EXPECT_EQ(TwiceValues(answers), expected);
    EXPECT_EQ(Count(answers, "HTTP/1.1 200"), static_cast<std::size_t>(kRequests));
    EXPECT_EQ(Count(answers, text), static_cast<std::size_t>(kRequests));
    EXPECT_FALSE(reader->Closed());
}

// A client that never reads an answer larger than any socket buffer is cut
// at the write deadline, and the only worker serves others meanwhile.
TEST_P(AnswerWritingTest, ClientThatNeverReadsIsCutAtTheWriteDeadline) {
    const std::size_t size = std::size_t{12} << 20;
    auto reader = Connect();
    ASSERT_TRUE(reader->Send(EchoRequest(std::string(size, 'n'), 1)));
    EXPECT_EQ(Echo(7), 14);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string got = reader->Read([](const std::string&) { return false; });
    EXPECT_TRUE(reader->Closed());
    EXPECT_LT(got.size(), size);
}

INSTANTIATE_TEST_SUITE_P(Transports, AnswerWritingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });
