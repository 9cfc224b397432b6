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

#include <fcntl.h>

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

// Taken out of the poll set while a worker has it, the socket still reads
// and writes, holds what the peer does not take, and once put back serves
// asynchronous operations again, the held bytes first.
TEST(SendAtOnceSocketTest, DetachedSocketReadsWritesAndComesBack) {
    Pair pair;
    SendAtOnceSocket socket(std::move(pair.server));
    ASSERT_TRUE(socket.Detach());
    EXPECT_TRUE(socket.IsDetached());
    EXPECT_FALSE(socket.Detach());

    char got[16];
    boost::system::error_code ec;
    EXPECT_EQ(socket.read_some(asio::buffer(got), ec), 0u);
    EXPECT_EQ(ec, asio::error::would_block);
    asio::write(pair.client, asio::buffer(std::string("ping")));
    std::size_t n = 0;
    while ((n = socket.read_some(asio::buffer(got), ec)) == 0 && ec == asio::error::would_block) std::this_thread::yield();
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(std::string(got, n), "ping");

    const std::string bytes = Pattern(kSize);
    EXPECT_EQ(socket.write_some(asio::buffer(bytes), ec), bytes.size());
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_TRUE(socket.HasHeld());

    socket.Attach();
    EXPECT_FALSE(socket.IsDetached());
    bool flushed = false;
    socket.FlushHeld([&](boost::system::error_code e) {
        EXPECT_FALSE(e) << e.message();
        flushed = true;
    });
    std::string received(bytes.size(), '\0');
    std::thread reader([&] {
        asio::read(pair.client, asio::buffer(received));
        asio::write(pair.client, asio::buffer(std::string("next")));
        pair.client.close();
    });
    std::string next(4, '\0');
    asio::async_read(socket, asio::buffer(next), [](boost::system::error_code e, std::size_t) {
        EXPECT_FALSE(e) << e.message();
    });
    pair.io.run();
    reader.join();
    EXPECT_TRUE(flushed);
    EXPECT_TRUE(received == bytes);
    EXPECT_EQ(next, "next");
}

// A peer that has closed shows as the end of the stream, detached as
// attached; a socket destroyed while detached closes its descriptor.
TEST(SendAtOnceSocketTest, DetachedSocketSeesTheEndAndClosesWhenDestroyed) {
    Pair pair;
    int fd = -1;
    {
        SendAtOnceSocket socket(std::move(pair.server));
        fd = socket.NativeHandle();
        ASSERT_TRUE(socket.Detach());
        pair.client.close();
        char got[16];
        boost::system::error_code ec;
        while (socket.read_some(asio::buffer(got), ec) == 0 && ec == asio::error::would_block) std::this_thread::yield();
        EXPECT_EQ(ec, asio::error::eof);
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

}  // namespace
