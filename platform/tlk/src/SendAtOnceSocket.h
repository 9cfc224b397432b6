#pragma once
// A server connection's TCP socket whose synchronous send never waits:
// what the socket does not take at once is held, to be sent
// asynchronously afterwards (FlushHeld). So the worker thread that has an
// answer can write it itself, through TLS too (whose stream writes through
// this socket), without waking an I/O thread and without ever blocking on
// a client that does not read. Asynchronous operations pass straight
// through.

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace QxTlkMsg {

class SendAtOnceSocket {
public:
    using Socket = boost::asio::ip::tcp::socket;
    using next_layer_type = Socket;
    using lowest_layer_type = Socket::lowest_layer_type;
    using executor_type = Socket::executor_type;

    explicit SendAtOnceSocket(Socket socket) : m_socket(std::move(socket)) {
        boost::system::error_code ignored;
        m_socket.non_blocking(true, ignored);  // a synchronous operation fails instead of waiting
    }

    executor_type get_executor() { return m_socket.get_executor(); }
    Socket& next_layer() { return m_socket; }
    lowest_layer_type& lowest_layer() { return m_socket.lowest_layer(); }
    const lowest_layer_type& lowest_layer() const { return m_socket.lowest_layer(); }

    // Takes every byte unless the connection failed: those the socket does
    // not take now are held.
    template <class ConstBuffers>
    std::size_t write_some(const ConstBuffers& buffers, boost::system::error_code& ec) {
        const std::size_t total = boost::asio::buffer_size(buffers);
        std::size_t sent = 0;
        ec = {};
        if (m_held.empty()) {
            sent = m_socket.write_some(buffers, ec);
            if (ec == boost::asio::error::would_block || ec == boost::asio::error::try_again) ec = {};
            if (ec) return 0;
        }
        std::size_t skip = sent;
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
             ++it) {
            boost::asio::const_buffer piece(*it);
            if (skip >= piece.size()) {
                skip -= piece.size();
                continue;
            }
            piece += skip;
            skip = 0;
            m_held.append(static_cast<const char*>(piece.data()), piece.size());
        }
        return total;
    }

    template <class ConstBuffers>
    std::size_t write_some(const ConstBuffers& buffers) {
        boost::system::error_code ec;
        const std::size_t n = write_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }

    // Never waits: would_block when nothing has arrived.
    template <class MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers, boost::system::error_code& ec) {
        return m_socket.read_some(buffers, ec);
    }

    template <class MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers) {
        return m_socket.read_some(buffers);
    }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return m_socket.async_read_some(buffers, std::forward<Token>(token));
    }

    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return m_socket.async_write_some(buffers, std::forward<Token>(token));
    }

    bool HasHeld() const { return !m_held.empty(); }

    // Sends what is held; handler(error_code) runs on the socket's executor.
    template <class Handler>
    void FlushHeld(Handler handler) {
        auto held = std::make_shared<std::string>(std::move(m_held));
        m_held.clear();
        boost::asio::async_write(m_socket, boost::asio::buffer(*held),
                                 [held, handler = std::move(handler)](boost::system::error_code ec,
                                                                      std::size_t) mutable { handler(ec); });
    }

private:
    Socket m_socket;
    std::string m_held;
};

}  // namespace QxTlkMsg
