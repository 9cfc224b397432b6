#pragma once
// The one timer of a connection: once the deadline passes, the connection
// is closed. A deadline moved later costs no timer operation: the pending
// wait wakes at its old time, finds the deadline moved and waits again.
// Only a deadline earlier than the pending wait re-arms the timer, which
// is rare (a cancelled wait posts a completion of its own, and that per
// request was what a timer per operation cost).
//
// Everything but SetLater runs on the connection's strand.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace QxTlkMsg {

class ConnectionDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit ConnectionDeadline(const boost::asio::any_io_executor& strand) : m_timer(strand) {}

    // `owner` keeps `this` alive; `onExpiry` closes the connection.
    void Start(std::weak_ptr<void> owner, std::function<void()> onExpiry) {
        m_owner = std::move(owner);
        m_onExpiry = std::move(onExpiry);
    }

    void ExpireAt(Clock::time_point at) {
        m_deadline.store(at.time_since_epoch().count(), std::memory_order_relaxed);
        if (!m_waiting || at < m_wakeAt) Arm(at);
    }

    void ExpireAfter(std::chrono::milliseconds after) { ExpireAt(Clock::now() + after); }

    // No deadline until SetLater gives one, which will be at least
    // `least` from now: the wait keeps waking no later than that.
    void Suspend(std::chrono::milliseconds least) {
        m_suspendedWake = least;
        m_deadline.store(kNever, std::memory_order_relaxed);
        const auto bound = Clock::now() + least;
        if (!m_waiting || bound < m_wakeAt) Arm(bound);
    }

    // From any thread while suspended: `at` no sooner than Suspend's bound.
    void SetLater(Clock::time_point at) { m_deadline.store(at.time_since_epoch().count(), std::memory_order_relaxed); }

private:
    static constexpr Clock::rep kNever = Clock::time_point::max().time_since_epoch().count();

    void Arm(Clock::time_point at) {
        m_waiting = true;
        m_wakeAt = at;
        m_timer.expires_at(at);  // cancels a pending wait: its completion does nothing
        m_timer.async_wait([this, owner = m_owner](const boost::system::error_code& ec) {
            const auto alive = owner.lock();
            if (!alive || ec) return;
            OnWake();
        });
    }

    void OnWake() {
        m_waiting = false;
        const Clock::rep deadline = m_deadline.load(std::memory_order_relaxed);
        const auto now = Clock::now();
        if (deadline == kNever) return Arm(now + m_suspendedWake);
        const Clock::time_point at{Clock::duration(deadline)};
        if (now >= at) return m_onExpiry();
        Arm(at);
    }

    boost::asio::steady_timer m_timer;
    std::weak_ptr<void> m_owner;
    std::function<void()> m_onExpiry;
    std::atomic<Clock::rep> m_deadline{kNever};
    Clock::time_point m_wakeAt;
    std::chrono::milliseconds m_suspendedWake{0};
    bool m_waiting = false;
};

}  // namespace QxTlkMsg
