#include <QxMub/Thread_t.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/Runnable_i.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace QxMubThread {

class Thread_t::Impl {
public:
    explicit Impl(const QxMubStr::String_t& name) : m_name(name) {}

    ~Impl() {
        if (!m_thread.joinable()) return;
        // The last handle may go on the thread itself (its own copy in Run):
        // joining there would wait for ourselves.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }

    QxMubStr::String_t m_name;
    std::mutex m_joinMutex;  // serialises Start and Join
    std::thread m_thread;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_running{false};
    // Set by the thread itself before Run, so that a Join from inside Run
    // is recognised without the join mutex (which a joiner may hold).
    std::atomic<std::thread::id> m_selfId{};
};

namespace {

[[noreturn]] void RaiseState(const char* text) {
    throw QxMubMsg::IllegalStateError_t(QxMubMsg::CreateError_t(QxMubStr::String_t(text)));
}

void RunBody(Runnable_i& body, const Thread_t& self, std::atomic<bool>& running) {
    bool normal = true;
    try {
        body.Run(self);
    } catch (...) {
        normal = false;
    }
    try {
        body.Done(normal);
    } catch (...) {
    }
    running.store(false);
}

}  // namespace

Thread_t::Thread_t(const QxMubStr::String_t& name) : m_impl(std::make_shared<Impl>(name)) {}

QxMubStr::String_t Thread_t::GetName() const { return m_impl ? m_impl->m_name : QxMubStr::String_t(); }

void Thread_t::Start(Runnable_i& body) {
    if (!m_impl) RaiseState("Thread_t::Start on a null thread.");
    std::lock_guard<std::mutex> lock(m_impl->m_joinMutex);
    if (m_impl->m_started.load()) RaiseState("Thread_t::Start on a thread already started.");
    m_impl->m_started.store(true);
    m_impl->m_running.store(true);
    Thread_t self(*this);
    m_impl->m_thread = std::thread([self, &body]() {
        // Kernel thread names hold 15 bytes.
        self.m_impl->m_selfId.store(std::this_thread::get_id());
        pthread_setname_np(pthread_self(), self.GetName().Str().substr(0, 15).c_str());
        RunBody(body, self, self.m_impl->m_running);
    });
}

void Thread_t::Join() const {
    if (!m_impl) return;
    if (m_impl->m_selfId.load() == std::this_thread::get_id())
        RaiseState("Thread_t::Join from the thread itself.");
    std::lock_guard<std::mutex> lock(m_impl->m_joinMutex);
    if (m_impl->m_thread.joinable()) m_impl->m_thread.join();
}

bool Thread_t::IsStarted() const { return m_impl && m_impl->m_started.load(); }

bool Thread_t::IsRunning() const { return m_impl && m_impl->m_running.load(); }

void Thread_t::Sleep(long ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace QxMubThread
