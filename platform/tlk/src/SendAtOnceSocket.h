#pragma once
// A server connection's TCP socket whose synchronous send never waits:
// what the socket does not take at once is held, to be sent
// asynchronously afterwards (FlushHeld). So the worker thread that has an
// answer can write it itself, through TLS too (whose stream writes through
// this socket), without waking an I/O thread and without ever blocking on
// a client that does not read. Asynchronous operations pass straight
// through.
//
// While a worker has the connection, the socket can be taken out of the
// I/O threads' poll set (Detach): otherwise every request that arrives
// wakes an I/O thread for nothing, besides the worker that awaits it.
// Detached, the synchronous operations go to the descriptor directly and
// no asynchronous operation may be started; Attach puts it back.

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace QxTlkMsg {

class SendAtOnceSocket {
public:
    using Socket = boost::asio::ip::tcp::socket;
    using next_layer_type = Socket;
    using lowest_layer_type = Socket::lowest_layer_type;
    using executor_type = Socket::executor_type;

    explicit SendAtOnceSocket(Socket socket) : m_socket(std::move(socket)) {
        boost::system::error_code ignored;
        m_protocol = m_socket.local_endpoint(ignored).protocol();
        m_fd = m_socket.native_handle();
        m_socket.non_blocking(true, ignored);  // a synchronous operation fails instead of waiting
    }
    ~SendAtOnceSocket() {
        if (m_detached) ::close(m_fd);
    }
    SendAtOnceSocket(const SendAtOnceSocket&) = delete;
    SendAtOnceSocket& operator=(const SendAtOnceSocket&) = delete;

    // Out of the poll set, with no asynchronous operation pending. False,
    // and the socket as it was, when it cannot be.
    bool Detach() {
        if (m_detached || !m_socket.is_open()) return false;
        boost::system::error_code ec;
        const int fd = m_socket.release(ec);
        if (ec) return false;
        m_fd = fd;
        m_detached = true;
        return true;
    }

    // Back in the poll set. A socket that cannot be is closed: the
    // connection's next operation then fails as on any closed socket.
    void Attach() {
        if (!m_detached) return;
        m_detached = false;
        boost::system::error_code ec;
        m_socket.assign(m_protocol, m_fd, ec);
        if (ec) {
            ::close(m_fd);
            return;
        }
        m_socket.non_blocking(true, ec);
    }

    bool IsDetached() const { return m_detached; }
    // The descriptor, attached or not.
    int NativeHandle() const { return m_fd; }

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
            sent = m_detached ? SendDetached(buffers, ec) : m_socket.write_some(buffers, ec);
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
        return m_detached ? ReceiveDetached(buffers, ec) : m_socket.read_some(buffers, ec);
    }

    template <class MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers) {
        boost::system::error_code ec;
        const std::size_t n = read_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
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
    static boost::system::error_code LastError() {
        return {errno, boost::asio::error::get_system_category()};
    }

    // What the socket takes now of the buffers, up to a bounded number of
    // pieces (the rest is held by the caller as any untaken bytes are).
    template <class ConstBuffers>
    std::size_t SendDetached(const ConstBuffers& buffers, boost::system::error_code& ec) {
        std::array<iovec, 64> pieces{};
        std::size_t count = 0;
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             it != boost::asio::buffer_sequence_end(buffers) && count < pieces.size(); ++it) {
            const boost::asio::const_buffer piece(*it);
            if (piece.size() == 0) continue;
            pieces[count++] = iovec{const_cast<void*>(piece.data()), piece.size()};
        }
        ec = {};
        if (count == 0) return 0;
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = count;
        for (;;) {
            const ssize_t n = ::sendmsg(m_fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) continue;
            ec = LastError();
            return 0;
        }
    }

    // Into the first non-empty buffer: a read may take less than offered.
    template <class MutableBuffers>
    std::size_t ReceiveDetached(const MutableBuffers& buffers, boost::system::error_code& ec) {
        ec = {};
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
             ++it) {
            const boost::asio::mutable_buffer piece(*it);
            if (piece.size() == 0) continue;
            for (;;) {
                const ssize_t n = ::recv(m_fd, piece.data(), piece.size(), MSG_DONTWAIT);
                if (n > 0) return static_cast<std::size_t>(n);
                if (n == 0) {
                    ec = boost::asio::error::eof;
                    return 0;
                }
                if (errno == EINTR) continue;
                ec = LastError();
                return 0;
            }
        }
        return 0;
    }

    Socket m_socket;
    Socket::protocol_type m_protocol = boost::asio::ip::tcp::v4();
    int m_fd = -1;
    bool m_detached = false;
    std::string m_held;
};

}  // namespace QxTlkMsg
