#pragma once
// Keeps a write to a connection the peer closed from killing the host
// process. OpenSSL writes to the socket with write(2), and cpp-httplib sends
// without MSG_NOSIGNAL, so a node that goes away mid-request raises SIGPIPE,
// whose default action ends the process. The signal is blocked in the
// calling thread for the scope and one it raised meanwhile is taken back, so
// the write fails with EPIPE and the call reports a connection failure. A
// SIGPIPE that was already pending before is left alone, and the process's
// own disposition is never changed.

#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace QxTlkMsg {

class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        m_wasPending = IsPending();
        m_blocked = pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous) == 0;
    }
    ~SigpipeBlock() {
        if (!m_blocked) return;
        if (!m_wasPending && IsPending()) {
            const timespec now{0, 0};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    static bool IsPending() {
        sigset_t pending;
        return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }

    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending = false;
    bool m_blocked = false;
};

}  // namespace QxTlkMsg
