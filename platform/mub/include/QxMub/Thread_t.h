#pragma once
// A named thread. The handle may be null (default) until a thread object is
// made; copies share one thread. Join may be called any number of times
// and from several threads: after the first it returns at once.

#include <QxMub/Export.h>
#include <QxMub/String_t.h>

#include <memory>

namespace QxMubThread {

class Runnable_i;

class QX_EXPORT Thread_t {
public:
    Thread_t() = default;  // null
    explicit Thread_t(const QxMubStr::String_t& name);

    bool IsNull() const { return !m_impl; }
    QxMubStr::String_t GetName() const;
    // Runs body.Run on a new thread; body must outlive the thread. A null
    // or already started thread raises QxMubMsg::IllegalStateError_t.
    void Start(Runnable_i& body);
    // Waits for the end of Run; harmless when never started or already
    // joined. Joining from the thread itself raises IllegalStateError_t.
    void Join() const;
    bool IsStarted() const;
    // True while Run has not returned.
    bool IsRunning() const;

    static void Sleep(long ms);

    class Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

}  // namespace QxMubThread
