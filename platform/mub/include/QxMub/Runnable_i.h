#pragma once
// The body of a Thread_t.

#include <QxMub/Export.h>

namespace QxMubThread {

class Thread_t;

class QX_EXPORT Runnable_i {
public:
    virtual ~Runnable_i() = default;
    // Runs on the new thread. An exception that leaves it ends the thread
    // (it cannot reach anyone) and is reported to Done as false.
    virtual void Run(const Thread_t& thread) = 0;
    // Called on the thread after Run: true when Run returned normally.
    virtual void Done(bool normalEnd) { (void)normalEnd; }
};

}  // namespace QxMubThread
