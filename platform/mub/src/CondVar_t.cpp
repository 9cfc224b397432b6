/*
 * Counts signals, so that a waiter can tell a real signal from a spurious wakeup: its condition
 * holds once the count differs from the one it read on entry.
 */
#include <QxMub/CondVar_t.h>

namespace QxMubThread {

void CondVar_t::Signal() {
    m_signals.fetch_add(1);
    m_cond.notify_one();
}

void CondVar_t::SignalAll() {
    m_signals.fetch_add(1);
    m_cond.notify_all();
}

bool CondVar_t::Wait(Mutex_t& mutex, long ms) {
    const std::uint64_t start = m_signals.load();
    auto signalled = [&] { return m_signals.load() != start; };
    return Wait(mutex, ms, signalled);
}

}  // namespace QxMubThread
