/*
 * Counts admitted connections, in total and per peer, under one mutex. Admit raises both counts,
 * and the Ticket it returns lowers them through Release when destroyed. Tracking holds weak
 * references and leaves the counts alone. CloseAll comes before WaitEmpty, which by itself does
 * not stop new admissions.
 */
#include "ConnectionRegistry.h"

#include <vector>

namespace QxTlkMsg {

ConnectionRegistry::Ticket::~Ticket() {
    if (m_registry != nullptr) m_registry->Release(m_peer);
}

std::unique_ptr<ConnectionRegistry::Ticket> ConnectionRegistry::Admit(const std::string& peer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closing || m_total >= m_maxTotal) return nullptr;
    std::size_t& count = m_perPeer[peer];
    if (count >= m_maxPerPeer) {
        // With a per-peer limit of 0, the lookup above may just have inserted this zero count.
        if (count == 0) m_perPeer.erase(peer);
        return nullptr;
    }
    ++count;
    ++m_total;
    return std::make_unique<Ticket>(*this, peer);
}

void ConnectionRegistry::Track(const std::shared_ptr<Connection>& connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Entries of connections that ended are swept here, not by each ending.
    for (auto it = m_tracked.begin(); it != m_tracked.end();) {
        it = it->second.expired() ? m_tracked.erase(it) : std::next(it);
    }
    m_tracked[connection.get()] = connection;
}

void ConnectionRegistry::Release(const std::string& peer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_perPeer.find(peer);
    if (it != m_perPeer.end() && --it->second == 0) m_perPeer.erase(it);
    if (--m_total == 0) m_empty.notify_all();
}

void ConnectionRegistry::CloseAll() {
    // Strong references are collected under the lock but closed after it: if Close destroys a
    // Ticket, Release takes the same non-recursive mutex.
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
        for (const auto& [key, weak] : m_tracked) {
            if (auto connection = weak.lock()) open.push_back(std::move(connection));
        }
        m_tracked.clear();
    }
    for (const auto& connection : open) connection->Close();
}

void ConnectionRegistry::WaitEmpty(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A timeout returns just as an empty registry does.
    m_empty.wait_for(lock, timeout, [this] { return m_total == 0; });
}

}  // namespace QxTlkMsg
