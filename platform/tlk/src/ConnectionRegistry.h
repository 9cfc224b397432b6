#pragma once
// The connections a listener holds: admits a new one only under the limit
// for all and the limit for its peer address, and closes them all when
// the listener stops.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace QxTlkMsg {

// What the registry needs of a connection. Close may be called from any
// thread; it ends the connection as soon as it is not running a handler.
class Connection {
public:
    virtual ~Connection() = default;
    virtual void Close() = 0;
};

class ConnectionRegistry {
public:
    // A place held for one connection; given back when destroyed.
    class Ticket {
    public:
        Ticket(ConnectionRegistry& registry, std::string peer) : m_registry(&registry), m_peer(std::move(peer)) {}
        ~Ticket();
        Ticket(Ticket&& other) noexcept : m_registry(other.m_registry), m_peer(std::move(other.m_peer)) {
            other.m_registry = nullptr;
        }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        Ticket& operator=(Ticket&&) = delete;

    private:
        ConnectionRegistry* m_registry;
        std::string m_peer;
    };

    ConnectionRegistry(std::size_t maxTotal, std::size_t maxPerPeer) : m_maxTotal(maxTotal), m_maxPerPeer(maxPerPeer) {}

    // A place for a connection from peer; null when a limit is reached or
    // the registry is closing.
    std::unique_ptr<Ticket> Admit(const std::string& peer);
    // Known from now on to CloseAll; kept as a weak reference.
    void Track(const std::shared_ptr<Connection>& connection);
    // Refuses every new connection and closes those held.
    void CloseAll();
    // Waits at most timeout for the last connection to end.
    void WaitEmpty(std::chrono::milliseconds timeout);

private:
    void Release(const std::string& peer);

    const std::size_t m_maxTotal;
    const std::size_t m_maxPerPeer;
    std::mutex m_mutex;
    std::condition_variable m_empty;
    bool m_closing = false;
    std::size_t m_total = 0;
    std::map<std::string, std::size_t> m_perPeer;
    std::map<const Connection*, std::weak_ptr<Connection>> m_tracked;
};

}  // namespace QxTlkMsg
