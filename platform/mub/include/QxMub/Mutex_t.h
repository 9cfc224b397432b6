#pragma once
// A mutex its holder may lock again (each Lock needs its Unlock).

#include <mutex>

namespace QxMubThread {

class Mutex_t {
public:
    Mutex_t() = default;
    Mutex_t(const Mutex_t&) = delete;
    Mutex_t& operator=(const Mutex_t&) = delete;

    void Lock() { m_mutex.lock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    void Unlock() { m_mutex.unlock(); }

    // For CondVar_t.
    std::recursive_mutex& Native() { return m_mutex; }

private:
    std::recursive_mutex m_mutex;
};

}  // namespace QxMubThread
