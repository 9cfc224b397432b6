/*
 * Checks locking, waiting and the life of a thread with small Runnable_i bodies. A test starts a
 * body on a Thread_t, joins it and then reads what Run and Done left in the body's fields. Join
 * must come before those reads and before the body goes out of scope, since the thread works on
 * the test's own object. Waiter also needs a handshake, so that the signal is sent only once its
 * thread is waiting.
 */
#include <QxMub/CondVar_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/MutexLock_t.h>
#include <QxMub/Runnable_i.h>
#include <QxMub/Thread_t.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

using namespace QxMubThread;

TEST(Mutex, HolderMayLockAgain) {
    Mutex_t m;
    MutexLock_t outer(m);
    MutexLock_t inner(m);
    // This is the third hold by the same thread. No guard object owns it, so it needs its own
    // Unlock.
    EXPECT_TRUE(m.TryLock());
    m.Unlock();
}

TEST(CondVar, TimesOutWithoutSignal) {
    Mutex_t m;
    CondVar_t cv;
    MutexLock_t lock(m);
    EXPECT_FALSE(cv.Wait(m, 10));
}

// Waits on the condition variable on its own thread until told to stop.
class Waiter : public Runnable_i {
public:
    void Run(const Thread_t& thread) override {
        name = thread.GetName();
        // The lock is held from here until cv.Wait gives it up. A test that sees waiting set and
        // then gets the mutex therefore knows that the thread is already in the wait, and its
        // signal cannot be lost.
        MutexLock_t lock(mutex);
        waiting = true;
        ready.Signal();
        while (!stop) {
            if (cv.Wait(mutex)) ++wakeups;
        }
    }
    void Done(bool normalEnd) override { doneNormal = normalEnd; }

    void WaitUntilWaiting() {
        MutexLock_t lock(mutex);
        // The predicate covers the case where the thread signalled ready before this call; a bare
        // wait would then never end.
        ready.Wait(mutex, CondVar_t::kInfinite, [this] { return waiting; });
    }

    Mutex_t mutex;
    CondVar_t cv;
    CondVar_t ready;
    bool waiting = false;
    bool stop = false;
    int wakeups = 0;
    // Starts as false, so true can only come from a Done call that reports a normal end.
    std::atomic<bool> doneNormal{false};
    QxMubStr::String_t name;
};

TEST(CondVar, SignalWakesTheWaiterAndJoinTwiceIsHarmless) {
    Waiter body;
    Thread_t thread(QxMubStr::String_t("test-waiter"));
    thread.Start(body);
    body.WaitUntilWaiting();
    {
        MutexLock_t lock(body.mutex);
        // stop is set under the mutex before the signal, so the woken loop finds it set and ends
        // after one wakeup.
        body.stop = true;
        body.cv.Signal();
    }
    thread.Join();
    thread.Join();
    // The copy stands for the same thread, so joining it after the end returns at once.
    Thread_t copy(thread);
    copy.Join();
    EXPECT_EQ(body.wakeups, 1);
    EXPECT_TRUE(body.doneNormal);
    EXPECT_EQ(body.name, QxMubStr::String_t("test-waiter"));
    EXPECT_FALSE(thread.IsRunning());
}

TEST(CondVar, PredicateWaitAnswersThePredicate) {
    Mutex_t m;
    CondVar_t cv;
    MutexLock_t lock(m);
    // With a timeout of 0 the answer is still true, because the condition holds. The result tells
    // the state of the predicate, not whether a signal came.
    EXPECT_TRUE(cv.Wait(m, 0, [] { return true; }));
    EXPECT_FALSE(cv.Wait(m, 1, [] { return false; }));
}

class Thrower : public Runnable_i {
public:
    void Run(const Thread_t&) override { throw std::runtime_error("body failed"); }
    void Done(bool normalEnd) override { doneNormal = normalEnd; }
    // Starts as true, so the test can see that Done was called with false even after an exception.
    std::atomic<bool> doneNormal{true};
};

TEST(Thread, ExceptionLeavingTheBodyEndsOnlyTheThread) {
    Thrower body;
    Thread_t thread(QxMubStr::String_t("thrower"));
    thread.Start(body);
    thread.Join();
    EXPECT_FALSE(body.doneNormal);
}

TEST(Thread, MisuseIsAnIllegalState) {
    Thrower body;
    Thread_t null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_THROW(null.Start(body), QxMubMsg::IllegalStateError_t);
    null.Join();  // nothing to wait for

    Thread_t thread(QxMubStr::String_t("once"));
    thread.Start(body);
    // A thread object can be started once only. The body may already have ended by now, and the
    // second start is still refused.
    EXPECT_THROW(thread.Start(body), QxMubMsg::IllegalStateError_t);
    thread.Join();
}

class SelfJoiner : public Runnable_i {
public:
    // The exception is caught inside the body, so it is recorded in refused and does not count as
    // a failed body.
    void Run(const Thread_t& thread) override {
        try {
            thread.Join();
        } catch (const QxMubMsg::IllegalStateError_t&) {
            refused = true;
        }
    }
    std::atomic<bool> refused{false};
};

TEST(Thread, JoiningItselfIsRefusedNotADeadlock) {
    SelfJoiner body;
    Thread_t thread(QxMubStr::String_t("self"));
    thread.Start(body);
    thread.Join();
    EXPECT_TRUE(body.refused);
}

}  // namespace
