// The server socket's synchronous send: it never waits for a peer that
// does not read, and what it held reaches the peer whole and in order,
// written directly and through TLS.
#include "SendAtOnceSocket.h"

#include <TempDir.h>
#include <TestPki.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using QxTlkMsg::SendAtOnceSocket;

// Bytes whose every position differs from its neighbours', so that a
// piece lost, doubled or moved shows.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

struct Pair {
    Pair() : server(io), client(io) {
        tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        client.connect(acceptor.local_endpoint());
        acceptor.accept(server);
        // A small send buffer: the peer's receive buffer and a few KiB fill it.
        server.set_option(asio::socket_base::send_buffer_size(4096));
    }
    asio::io_context io;
    tcp::socket server;
    tcp::socket client;
};

constexpr std::size_t kSize = 2u << 20;  // more than the socket takes before the peer reads

TEST(SendAtOnceSocketTest, HeldBytesArriveWholeAndInOrder) {
    Pair pair;
    SendAtOnceSocket socket(std::move(pair.server));
    const std::string bytes = Pattern(kSize);
    // In pieces of odd sizes, so that the socket takes part of one.
    boost::system::error_code ec;
    for (std::size_t at = 0; at < bytes.size(); at += 100003) {
        const std::size_t n = std::min<std::size_t>(100003, bytes.size() - at);
        EXPECT_EQ(socket.write_some(asio::buffer(bytes.data() + at, n), ec), n);
        ASSERT_FALSE(ec) << ec.message();
    }
    ASSERT_TRUE(socket.HasHeld());
    bool flushed = false;
    socket.FlushHeld([&](boost::system::error_code e) {
        EXPECT_FALSE(e) << e.message();
        flushed = true;
    });
    EXPECT_FALSE(socket.HasHeld());
    std::string got(bytes.size(), '\0');
    std::thread reader([&] { asio::read(pair.client, asio::buffer(got)); });
    pair.io.run();
    reader.join();
    EXPECT_TRUE(flushed);
    EXPECT_TRUE(got == bytes);
}

TEST(SendAtOnceSocketTest, TlsWritesNeverWaitAndArriveWhole) {
    QxTest::TempDir root("qxsend");
    QxTest::TestPki pki(root.Path(), QxTest::KeyType::Ec);
    pki.MakeStandard();
    pki.Issue("node01", QxTest::TestPki::kCa);
    const auto& node = pki.Get("node01");
    asio::ssl::context serverTls(asio::ssl::context::tls_server);
    SSL_CTX_use_certificate(serverTls.native_handle(), node.certificate.Native());
    SSL_CTX_use_PrivateKey(serverTls.native_handle(), node.privateKey.Native());
    asio::ssl::context clientTls(asio::ssl::context::tls_client);

    Pair pair;
    boost::beast::ssl_stream<SendAtOnceSocket> server(std::move(pair.server), serverTls);
    asio::ssl::stream<tcp::socket&> client(pair.client, clientTls);
    std::thread handshake([&] { client.handshake(asio::ssl::stream_base::client); });
    server.async_handshake(asio::ssl::stream_base::server,
                           [](boost::system::error_code e) { EXPECT_FALSE(e) << e.message(); });
    pair.io.run();
    handshake.join();
    pair.io.restart();

    const std::string bytes = Pattern(kSize);
    boost::system::error_code ec;
    asio::write(server, asio::buffer(bytes), ec);  // returns although the peer reads nothing
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_TRUE(server.next_layer().HasHeld());
    bool flushed = false;
    server.next_layer().FlushHeld([&](boost::system::error_code e) {
        EXPECT_FALSE(e) << e.message();
        flushed = true;
    });
    std::string got(bytes.size(), '\0');
    std::thread reader([&] { asio::read(client, asio::buffer(got)); });
    pair.io.run();
    reader.join();
    EXPECT_TRUE(flushed);
    EXPECT_TRUE(got == bytes);
}

}  // namespace
