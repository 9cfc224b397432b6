#pragma once
// Holds a Mutex_t for the life of a scope, also when an exception leaves it.

#include <QxMub/Mutex_t.h>

namespace QxMubThread {

class MutexLock_t {
public:
    explicit MutexLock_t(Mutex_t& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~MutexLock_t() { m_mutex.Unlock(); }
    MutexLock_t(const MutexLock_t&) = delete;
    MutexLock_t& operator=(const MutexLock_t&) = delete;

private:
    Mutex_t& m_mutex;
};

}  // namespace QxMubThread
