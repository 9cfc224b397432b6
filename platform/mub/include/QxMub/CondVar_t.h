#pragma once
// A condition variable used with a Mutex_t that the waiter holds exactly
// once (a wait releases one level of the lock only).

#include <QxMub/Mutex_t.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>

namespace QxMubThread {

class CondVar_t {
public:
    // Wait without a time limit.
    static constexpr long kInfinite = -1;

    CondVar_t() = default;
    CondVar_t(const CondVar_t&) = delete;
    CondVar_t& operator=(const CondVar_t&) = delete;

    void Signal();     // wakes one waiter
    void SignalAll();  // wakes every waiter
    void Broadcast() { SignalAll(); }

    // Waits at most ms milliseconds (kInfinite: no limit) for a signal.
    // True when a signal came since the wait began, false on time-out;
    // spurious wake-ups are not answered as signals.
    bool Wait(Mutex_t& mutex, long ms = kInfinite);

    // Waits until pred() holds or the time runs out; answers pred().
    template <typename Pred>
    bool Wait(Mutex_t& mutex, long ms, Pred pred) {
        if (ms < 0) {
            m_cond.wait(mutex.Native(), pred);
            return true;
        }
        return m_cond.wait_for(mutex.Native(), std::chrono::milliseconds(ms), pred);
    }

private:
    std::condition_variable_any m_cond;
    // Changed under the waiters' mutex by convention; atomic so that a
    // signaller without the mutex is still no data race.
    std::atomic<std::uint64_t> m_signals{0};
};

}  // namespace QxMubThread
