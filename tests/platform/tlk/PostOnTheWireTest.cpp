// What the calling side of the transport puts on the connection for one
// POST: the request line, the headers and the body, byte for byte, read
// by a bare socket that answers once and closes.
#include "HttpConnectionPool.h"

#include <QxMub/ConnectException_t.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using QxTlkMsg::HttpConnectionPool;

// Accepts one connection on loopback and keeps what the client sent: the
// head up to the blank line and as many body bytes as it announced.
class OneRequestServer {
public:
    // closeAfterHead: hangs up once the head is in, without an answer.
    explicit OneRequestServer(bool closeAfterHead = false) : m_closeAfterHead(closeAfterHead) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~OneRequestServer() {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    int Port() const { return m_port; }
    // Complete once the client has its answer.
    const std::string& Head() const { return m_head; }
    const std::string& Body() const { return m_body; }

private:
    void Serve() {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::string received;
        char piece[65536];
        std::size_t headEnd = std::string::npos;
        std::size_t bodyLength = 0;
        for (;;) {
            if (headEnd != std::string::npos && (m_closeAfterHead || received.size() >= headEnd + bodyLength)) break;
            const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
            if (n <= 0) break;
            received.append(piece, static_cast<std::size_t>(n));
            if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
                headEnd += 4;
                const std::size_t at = received.find("Content-Length: ");
                if (at != std::string::npos && at < headEnd) bodyLength = std::stoul(received.substr(at + 16));
            }
        }
        if (m_closeAfterHead) {
            ::close(fd);
            return;
        }
        if (headEnd != std::string::npos) {
            m_head = received.substr(0, headEnd);
            m_body = received.substr(headEnd);
        }
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(fd);
    }

    bool m_closeAfterHead;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::string m_head;
    std::string m_body;
};

std::string BodyOf(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('A' + (i * 7 + i / 251) % 58);
    return body;
}

// The head is the library's, with the caller's headers: one Content-Length
// of the body's size and no chunked coding, whatever the size; the body
// arrives as it was given.
TEST(PostOnTheWireTest, TheHeadAndTheBodyAsTheyWereGiven) {
    for (std::size_t size : {0, 1, 70000, 3 << 20}) {
        const std::string body = BodyOf(size);
        OneRequestServer server;
        HttpConnectionPool pool(nullptr);
        QxTlkMsg::HttpEndpoint endpoint;
        endpoint.host = "127.0.0.1";
        endpoint.port = server.Port();
        const QxTlkMsg::HttpAnswer answer =
            pool.Post(endpoint, "/node/rpc", {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}},
                      body, QxTlkMsg::HttpCallLimits{});
        EXPECT_EQ(answer.status, 200) << size;
        EXPECT_EQ(answer.body, "ok") << size;
        EXPECT_EQ(server.Head(), "POST /node/rpc HTTP/1.1\r\n"
                                 "Accept: */*\r\n"
                                 "Content-Length: " + std::to_string(size) + "\r\n"
                                 "Content-Type: text/xml; charset=utf-8\r\n"
                                 "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"
                                 "SOAPAction: \"\"\r\n"
                                 "User-Agent: cpp-httplib/0.11.4\r\n"
                                 "\r\n")
            << size;
        EXPECT_TRUE(server.Body() == body) << size << ": " << server.Body().size() << " bytes arrived";
    }
}

// A body with Base64 values goes out as its whole text, under one
// Content-Length, the values encoded on the way.
TEST(PostOnTheWireTest, ABodyWithBase64ValuesArrivesAsItsText) {
    std::vector<std::uint8_t> bytes(3 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 7);
    QxTlkMsg::HttpBody body(std::string("<a>"));
    body.AppendBase64Of(bytes);
    body.AppendText("</a>");
    const std::string text = body.Text();
    OneRequestServer server;
    HttpConnectionPool pool(nullptr);
    QxTlkMsg::HttpEndpoint endpoint;
    endpoint.host = "127.0.0.1";
    endpoint.port = server.Port();
    EXPECT_EQ(pool.Post(endpoint, "/node/rpc", {}, std::move(body), QxTlkMsg::HttpCallLimits{}).status, 200);
    EXPECT_NE(server.Head().find("Content-Length: " + std::to_string(text.size()) + "\r\n"), std::string::npos);
    EXPECT_TRUE(server.Body() == text) << server.Body().size() << " bytes arrived";
}

// A peer that hangs up while the body is on its way: the call fails as a
// failed send, not as a cancelled one.
TEST(PostOnTheWireTest, APeerThatHangsUpMidBodyIsAFailedSend) {
    OneRequestServer server(true);
    HttpConnectionPool pool(nullptr);
    QxTlkMsg::HttpEndpoint endpoint;
    endpoint.host = "127.0.0.1";
    endpoint.port = server.Port();
    try {
        pool.Post(endpoint, "/node/rpc", {}, BodyOf(64 << 20), QxTlkMsg::HttpCallLimits{});
        ADD_FAILURE() << "the call succeeded";
    } catch (const QxMubNet::ConnectException_t& e) {
        const std::string text = e.GetMessageList().Format().Str();
        EXPECT_NE(text.find("sending the request failed"), std::string::npos) << text;
    }
}

}  // namespace
