#pragma once
// One connection of the listener, plain or TLS: handshake, then requests
// one after the other, each read under its deadlines and body cap, handed
// to a worker thread and answered. The session lives as long as an
// operation or a handler holds it.
//
// Who may touch the stream: the session's strand, except from the hand-off
// of a request to a worker until that worker has written the answer (all
// of it, or the start of an asynchronous write) and started the next read.
// Meanwhile a deadline or a Close only marks the session; the worker, once
// it lets go, has the strand close it. While the worker has it, the socket
// is out of the I/O threads' poll set, and the worker puts it back
// (HandBack) before anything else may touch it again.

#include "ConnectionDeadline.h"
#include "SendAtOnceSocket.h"
#include "ServerShared.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include <malloc.h>
#include <poll.h>
#include <sched.h>

namespace QxTlkMsg {

namespace beast = boost::beast;
namespace http = boost::beast::http;

template <class Stream>
class HttpSession final : public Connection, public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    template <class... StreamArgs>
    HttpSession(ServerShared& shared, std::unique_ptr<ConnectionRegistry::Ticket> ticket, StreamArgs&&... args)
        : m_shared(shared),
          m_ticket(std::move(ticket)),
          m_stream(std::forward<StreamArgs>(args)...),
          m_deadline(m_stream.get_executor()) {}

    void Start() {
        m_deadline.Start(this->weak_from_this(), [this] { RequestClose(); });
        if constexpr (kSecure) {
            m_deadline.ExpireAfter(Ms(m_shared.settings.handshakeTimeoutMs));
            m_stream.async_handshake(boost::asio::ssl::stream_base::server,
                                     [self = this->shared_from_this()](beast::error_code ec) {
                                         // A TLS 1.3 client sends its request before it
                                         // learns that its certificate was refused:
                                         // reading it keeps the client from a reset
                                         // before it has read the alert.
                                         if (ec) return self->Linger();
                                         self->ReadHead();
                                     });
        } else {
            ReadHead();
        }
    }

    void Close() override {
        boost::asio::post(m_stream.get_executor(), [self = this->shared_from_this()] {
            if (self->m_busy) {
                self->m_keepAlive = false;  // the answer is still written
            } else {
                self->RequestClose();
            }
        });
    }

private:
    static constexpr bool kSecure = !std::is_same_v<Stream, SendAtOnceSocket>;
    static constexpr std::size_t kHeaderLimit = 16 * 1024;
    // What is read and thrown away after a refusal, so that closing does
    // not reset the connection before the client has read the answer: at
    // least this much, and the whole of a refused body of declared length,
    // within kLingerMs.
    static constexpr std::size_t kLingerBytes = 1u << 20;
    static constexpr int kLingerMs = 1000;
    // Freed memory of a body at least this large goes back to the system.
    static constexpr std::size_t kTrimAfter = 1u << 20;
    // An answer up to this size is written at once by the thread that has
    // it; what the socket does not take then is held until sent. A larger
    // one is written asynchronously, so that nothing holds a second copy.
    static constexpr std::size_t kAtOnceLimit = 256u << 10;
    // How long the worker that wrote an answer waits for the connection's
    // next request before it leaves the connection to the I/O threads.
    static constexpr std::chrono::microseconds kAwaitNext{1000};
    // The first part of that wait only polls, giving way to other threads:
    // a client calling back to back sends within it, and a thread that
    // sleeps and is woken costs more than the polls.
    static constexpr std::chrono::microseconds kPollFirst{100};
    static constexpr std::size_t kReadPiece = 64 * 1024;
    static constexpr int kReadsAtOnce = 64;
    using Clock = std::chrono::steady_clock;

    static std::chrono::milliseconds Ms(int ms) { return std::chrono::milliseconds(ms); }
    boost::asio::ip::tcp::socket& Lowest() { return beast::get_lowest_layer(m_stream); }
    SendAtOnceSocket& Socket() {
        if constexpr (kSecure) {
            return m_stream.next_layer();
        } else {
            return m_stream;
        }
    }

    // A close that fails (a socket the peer already reset) has nothing left
    // to tell: the throwing form would end the process on an I/O thread.
    void CloseSocket() {
        boost::system::error_code ignored;
        Lowest().close(ignored);
    }

    // On the strand: closes now, or once the worker that has the stream
    // lets go of it.
    void RequestClose() {
        m_closeWanted = true;
        if (m_workerHolds.load() == 0) CloseSocket();
    }

    // On a worker, once it no longer touches the stream. A later request
    // may already be with another worker, which then decides.
    void LetGo(std::uint64_t request) {
        if (!m_workerHolds.compare_exchange_strong(request, 0)) return;
        if (m_closeWanted) {
            boost::asio::post(m_stream.get_executor(), [self = this->shared_from_this()] { self->RequestClose(); });
        }
    }

    // On the strand, or on the worker that has the stream: there the
    // deadline may only move later.
    void ReadHead(bool onWorker = false) {
        if (PrepareRead(onWorker)) AwaitHead();
    }

    // False when the connection is to end instead.
    bool PrepareRead(bool onWorker) {
        if (m_shared.stopping || m_closeWanted) {
            if (!onWorker) CloseSocket();
            m_closeWanted = true;
            return false;
        }
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        m_parser->body_limit(m_shared.settings.maxBody);
        m_share = std::make_shared<BodyBudget::Share>(m_shared.budget);
        m_started = Clock::now();
        if (onWorker) {
            m_deadline.SetLater(m_started + Ms(HeadTimeoutMs()));
        } else {
            m_deadline.ExpireAt(m_started + Ms(HeadTimeoutMs()));
        }
        return true;
    }

    // Continues with what the parser and the buffer already hold.
    void AwaitHead() {
        http::async_read_header(m_stream, m_buffer, *m_parser,
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                    self->OnHead(ec);
                                });
    }

    void OnHead(beast::error_code ec) {
        if (ec == http::error::body_limit) return Refuse(413);
        if (ec == http::error::header_limit) return Refuse(431);
        if (ec) return IsProtocolError(ec) ? Refuse(400) : CloseSocket();
        // A body of declared length is allocated whole at once.
        if (const auto length = m_parser->content_length(); length && !m_share->Resize(*length)) return Refuse(503);
        m_deadline.ExpireAt(m_started + Ms(m_shared.settings.requestTimeoutMs));
        const auto& head = m_parser->get();
        if (beast::iequals(head[http::field::expect], "100-continue") && !m_parser->is_done()) {
            auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            return http::async_write(m_stream, *go,
                                     [self = this->shared_from_this(), go](beast::error_code e, std::size_t) {
                                         if (e) return self->CloseSocket();
                                         self->ReadBody();
                                     });
        }
        ReadBody();
    }

    // A large body comes in pieces of a TLS record or a socket read: what
    // has arrived already is read here rather than by one asynchronous read
    // each, up to kReadsAtOnce reads, so that the other connections of this
    // I/O thread still get their turn.
    void ReadBody() {
        for (int reads = 0;; ++reads) {
            if (const beast::error_code ec = ParseBuffered()) return OnBody(ec);
            if (!GrowShare()) return Refuse(503);
            if (m_parser->is_done()) return Dispatch();
            // A failure shows again in the asynchronous read.
            if (reads == kReadsAtOnce || ReadAvailable() != Arrival::Some) break;
        }
        http::async_read_some(m_stream, m_buffer, *m_parser,
                              [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                  self->OnBody(ec);
                              });
    }

    void OnBody(beast::error_code ec) {
        if (ec == http::error::body_limit) return Refuse(413);
        if (ec) return IsProtocolError(ec) ? Refuse(400) : CloseSocket();
        if (!GrowShare()) return Refuse(503);
        ReadBody();
    }

    // Gives the parser what the reads so far hold beyond the head, so that
    // a body that came with its head takes no further read: a read that
    // finds its bytes already there completes through a post, which may
    // wake another I/O thread.
    beast::error_code ParseBuffered() {
        beast::error_code ec;
        while (m_buffer.size() > 0 && !m_parser->is_done()) {
            const std::size_t used = m_parser->put(m_buffer.data(), ec);
            m_buffer.consume(used);
            if (ec == http::error::need_more) return {};
            if (ec || used == 0) break;
        }
        return ec;
    }

    bool GrowShare() { return m_share->Resize(std::max(m_share->Bytes(), m_parser->get().body().capacity())); }

    static bool IsProtocolError(beast::error_code ec) {
        return ec.category() == beast::error_code(http::error::end_of_stream).category() &&
               ec != http::error::end_of_stream &&
               ec != http::error::partial_message;
    }

    void Dispatch() {
        if (m_shared.stopping || m_closeWanted) return RequestClose();
        auto in = TakeRequest();
        if (!in) return Refuse(405);
        m_busy = true;
        // The worker writes the answer and awaits the next request itself,
        // saving a hop to an I/O thread and back per request.
        const std::uint64_t handOver = ++m_requests;
        m_workerHolds = handOver;
        m_deadline.Suspend(Ms(std::min(m_shared.settings.writeTimeoutMs, HeadTimeoutMs())));
        Socket().Detach();
        ++m_shared.waitingForWorker;
        boost::asio::post(m_shared.workers,
                          [self = this->shared_from_this(), in, share = std::move(m_share), handOver]() mutable {
                              self->RunHandler(std::move(in), std::move(share), handOver);
                          });
    }

    // The request the parser holds; null when it is not a POST.
    std::shared_ptr<HttpInbound> TakeRequest() {
        http::request<http::string_body> request = m_parser->release();
        m_parser.reset();
        m_keepAlive = request.keep_alive();
        if (request.method() != http::verb::post) return nullptr;
        auto in = std::make_shared<HttpInbound>();
        const beast::string_view target = request.target();
        const auto query = target.find('?');
        in->path = std::string(target.substr(0, query));
        in->targetIdHeader = std::string(request["X-Qx-Target-Id"]);
        in->secure = kSecure;
        if constexpr (kSecure) {
            // Renegotiation is off: the peer of a connection stays the same.
            if (!m_peer) m_peer = m_shared.peerIdentity ? m_shared.peerIdentity(m_stream.native_handle()) : "";
            in->peerIdentity = *m_peer;
            in->peerVerified = !in->peerIdentity.empty();
        } else {
            in->originatorHeader = std::string(request["X-Qx-Originator"]);
        }
        in->body = std::move(request.body());
        return in;
    }

    // On a worker thread, which has the stream: answers, and goes on with
    // the connection's next request while it comes at once.
    void RunHandler(std::shared_ptr<HttpInbound> in, std::shared_ptr<BodyBudget::Share> share,
                    std::uint64_t request) {
        ++m_shared.busyWorkers;
        --m_shared.waitingForWorker;
        while (in) {
            bool trim = false;
            HttpOutbound out = Serve(std::move(*in), *share, trim);
            in.reset();
            const bool written = Write(std::move(out), true);  // false: handed back
            const bool goOn = written && PrepareRead(true);
            if (written && !goOn) HandBack();
            // After the answer has left: the caller does not wait for it.
            if (trim) malloc_trim(0);
            if (!goOn) break;
            in = RequestAtOnce();
            if (!in) break;
            share = std::move(m_share);
        }
        LetGo(request);
        --m_shared.busyWorkers;
    }

    // trim: the request was large enough that its freed memory should go
    // back to the system.
    HttpOutbound Serve(HttpInbound&& in, BodyBudget::Share& share, bool& trim) {
        HttpOutbound out;
        try {
            m_shared.dispatch(std::move(in), out);
        } catch (...) {
            out = HttpOutbound();
            out.status = 500;
            m_shared.errorBody(500, out);
        }
        trim = share.Bytes() >= kTrimAfter;
        share.Resize(0);
        return out;
    }

    // On the worker that has the stream, once it will touch it no more:
    // from here the strand, or the next request's worker, has it.
    void HandBack() { Socket().Attach(); }

    // On the worker, with a fresh parser: the next request when it comes
    // whole within a moment, as a client calling back to back sends it.
    // Otherwise null, the stream handed back, and the I/O threads go on
    // with the connection: the worker waits no longer than kAwaitNext per
    // answer, whatever the client sends, and not at all while a request
    // waits that no idle worker can take.
    std::shared_ptr<HttpInbound> RequestAtOnce() {
        if (m_shared.WorkerWanted()) {
            HandBack();
            AwaitHead();
            return nullptr;
        }
        const auto until = Clock::now() + kAwaitNext;
        for (;;) {
            if (const beast::error_code ec = ParseBuffered()) {
                HandBack();
                boost::asio::post(m_stream.get_executor(), [self = this->shared_from_this(), ec] { self->OnHead(ec); });
                return nullptr;
            }
            // The body budget holds here as on the I/O threads.
            if (!WithinBudget()) {
                HandBack();
                boost::asio::post(m_stream.get_executor(), [self = this->shared_from_this()] { self->Refuse(503); });
                return nullptr;
            }
            if (m_parser->is_done()) break;
            // TLS may hold a record that came with the last one: read first.
            const Arrival arrival = ReadAvailable();
            if (arrival == Arrival::Some) continue;
            if (arrival == Arrival::Failed || !WaitReadable(until)) {
                HandBack();
                AwaitHead();  // a failure shows there again
                return nullptr;
            }
        }
        auto in = TakeRequest();
        if (!in) {
            HandBack();
            boost::asio::post(m_stream.get_executor(), [self = this->shared_from_this()] { self->Refuse(405); });
            return nullptr;
        }
        if (m_shared.stopping || m_closeWanted) {
            m_closeWanted = true;
            HandBack();
            return nullptr;
        }
        m_busy = true;
        m_deadline.SetLater(ConnectionDeadline::Clock::time_point::max());  // none while the handler runs
        return in;
    }

    bool WithinBudget() {
        if (!m_parser->is_header_done()) return true;
        const auto length = m_parser->content_length();
        return GrowShare() && (!length || m_share->Resize(std::max(m_share->Bytes(), static_cast<std::size_t>(*length))));
    }

    bool WaitReadable(Clock::time_point until) {
        pollfd p{Socket().NativeHandle(), POLLIN, 0};
        const auto pollUntil = std::min(until, Clock::now() + kPollFirst);
        while (Clock::now() < pollUntil) {
            if (::poll(&p, 1, 0) == 1) return true;
            sched_yield();
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        const timespec wait{0, static_cast<long>(left) * 1000};
        return ::ppoll(&p, 1, &wait, nullptr) == 1;
    }

    enum class Arrival { Some, None, Failed };

    // What has arrived, without waiting.
    Arrival ReadAvailable() {
        beast::error_code ec;
        const std::size_t n = m_stream.read_some(m_buffer.prepare(kReadPiece), ec);
        m_buffer.commit(n);
        if (n > 0) return Arrival::Some;
        return ec == boost::asio::error::would_block || ec == boost::asio::error::try_again ? Arrival::None
                                                                                           : Arrival::Failed;
    }

    void Refuse(int status) {
        m_lingerBytes = std::max<std::uint64_t>(kLingerBytes, DeclaredLength());
        m_keepAlive = false;
        m_deadline.Suspend(Ms(std::min(m_shared.settings.writeTimeoutMs, HeadTimeoutMs())));
        m_parser.reset();
        m_share.reset();
        HttpOutbound out;
        out.status = status;
        m_shared.errorBody(status, out);
        Write(std::move(out));
    }

    // The length the request being read declares, or 0. A client sends a
    // body over the cap whole before it reads the answer.
    std::uint64_t DeclaredLength() const {
        if (!m_parser) return 0;
        const auto field = m_parser->get()[http::field::content_length];
        std::uint64_t length = 0;
        std::from_chars(field.data(), field.data() + field.size(), length);
        return length;
    }

    // On the strand, or on the worker that has the stream (onWorker). True
    // when that worker may go on reading the connection; false when it has
    // handed the stream back.
    bool Write(HttpOutbound&& out, bool onWorker = false) {
        auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(out.status), 11);
        response->set(http::field::content_type, out.contentType);
        if (!m_shared.settings.serverName.empty()) response->set(http::field::server, m_shared.settings.serverName);
        response->body() = std::move(out.body);
        response->keep_alive(m_keepAlive && !m_shared.stopping);
        response->prepare_payload();
        m_deadline.SetLater(ConnectionDeadline::Clock::now() + Ms(m_shared.settings.writeTimeoutMs));
        m_busy = true;
        if (response->body().size() <= kAtOnceLimit) return WriteAtOnce(*response, onWorker);
        if (onWorker) HandBack();
        http::async_write(m_stream, *response,
                          [self = this->shared_from_this(), response](beast::error_code ec, std::size_t) {
                              self->AfterWrite(ec, response->keep_alive());
                          });
        return false;
    }

    // The socket never makes this wait: what it does not take is held and
    // sent asynchronously.
    bool WriteAtOnce(http::response<http::string_body>& response, bool onWorker) {
        beast::error_code ec;
        http::write(m_stream, response, ec);
        const bool keepAlive = response.keep_alive();
        if (!ec && Socket().HasHeld()) {
            if (onWorker) HandBack();
            Socket().FlushHeld([self = this->shared_from_this(), keepAlive](beast::error_code e) {
                self->AfterWrite(e, keepAlive);
            });
            return false;
        }
        if (!onWorker) {
            AfterWrite(ec, keepAlive);
            return false;
        }
        if (ec || !keepAlive) {
            HandBack();
            boost::asio::post(m_stream.get_executor(), [self = this->shared_from_this(), ec, keepAlive] {
                self->AfterWrite(ec, keepAlive);
            });
            return false;
        }
        // Close, from now on, marks the session instead of only ending the
        // keep-alive; the next request cannot come before the read starts.
        m_busy = false;
        return true;
    }

    // On the strand, once the answer is written.
    void AfterWrite(beast::error_code ec, bool keepAlive) {
        m_busy = false;
        if (ec) return RequestClose();
        if (!keepAlive) return Linger();
        ReadHead();
    }

    int HeadTimeoutMs() const { return std::min(m_shared.settings.headTimeoutMs, m_shared.settings.requestTimeoutMs); }

    // Ends the sending side and reads what the client still sends for a
    // short while, then closes.
    void Linger() {
        beast::error_code ignored;
        Lowest().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        m_deadline.ExpireAfter(Ms(kLingerMs));
        m_lingered = 0;
        DrainSome();
    }

    void DrainSome() {
        m_buffer.clear();
        Lowest().async_read_some(m_buffer.prepare(64 * 1024),
                                 [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                                     self->m_lingered += n;
                                     if (ec || self->m_lingered >= self->m_lingerBytes) return self->CloseSocket();
                                     self->DrainSome();
                                 });
    }

    ServerShared& m_shared;
    std::unique_ptr<ConnectionRegistry::Ticket> m_ticket;
    Stream m_stream;
    ConnectionDeadline m_deadline;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::shared_ptr<BodyBudget::Share> m_share;
    Clock::time_point m_started;
    // Close reads and sets these on the session's strand while a worker
    // runs the handler and starts the answer.
    std::atomic<bool> m_keepAlive{true};
    std::atomic<bool> m_busy{false};  // a handler or an answer is under way
    // The number of the request whose worker has the stream; 0: the strand has it.
    std::atomic<std::uint64_t> m_workerHolds{0};
    std::uint64_t m_requests = 0;
    std::atomic<bool> m_closeWanted{false};  // by a deadline, a Close or a failure
    std::optional<std::string> m_peer;  // the verified peer identity, once asked
    std::uint64_t m_lingered = 0;
    std::uint64_t m_lingerBytes = kLingerBytes;
};

}  // namespace QxTlkMsg
