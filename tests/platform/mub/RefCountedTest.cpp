/*
 * Checks the counting rules of the intrusive reference count: copies share one body, and the
 * release of the last reference deletes it once. Body counts its own deletions in an int owned by
 * the test, and Handle wraps it in a RefPtr_t, so the tests see sharing through Count and Get and
 * destruction through that int. The later tests cover the order of steps inside assignment and
 * counting from several threads.
 */
#include <QxMub/RefCounted_t.h>
#include <QxMub/RefPtr_t.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A tiny body that tells when it goes.
class Body : public QxMubRef::RefCounted_t {
public:
    // The counter lives outside the body, so it can still be read after the body is gone; it must
    // outlive the body.
    explicit Body(int* deletions) : m_deletions(deletions) {}
    int value = 0;

protected:
    // Replaces the release step of the base: the deletion is counted first, because members may
    // not be touched after "delete this".
    void DeleteSelf() override {
        ++*m_deletions;
        delete this;
    }

private:
    int* m_deletions;
};

// A tiny shared handle over Body, as the library's handles are built.
class Handle {
public:
    // A new body held by one handle has a count of 1, as the first test checks.
    explicit Handle(int* deletions) : m_body(new Body(deletions)) {}
    int Get() const { return m_body->value; }
    void Set(int v) { m_body->value = v; }
    std::int32_t Count() const { return m_body->GetRefCount(); }

private:
    QxMubRef::RefPtr_t<Body> m_body;
};

TEST(RefCounted, CopiesShareAndTheLastReleaseDeletes) {
    int deletions = 0;
    {
        Handle a(&deletions);
        EXPECT_EQ(a.Count(), 1);
        {
            Handle b(a);
            b.Set(5);
            EXPECT_EQ(a.Get(), 5);
            EXPECT_EQ(a.Count(), 2);
        }
        EXPECT_EQ(a.Count(), 1);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(RefCounted, AssignmentReleasesTheOldBodyAndSharesTheNew) {
    int deletionsA = 0;
    int deletionsB = 0;
    Handle a(&deletionsA);
    Handle b(&deletionsB);
    // b held the sole reference to its body, so that body goes at once, while the body of a rises
    // to 2.
    b = a;
    EXPECT_EQ(deletionsB, 1);
    EXPECT_EQ(deletionsA, 0);
    EXPECT_EQ(a.Count(), 2);
}

TEST(RefCounted, SelfAssignmentIsHarmless) {
    int deletions = 0;
    Handle a(&deletions);
    a.Set(3);
    Handle& alias = a;
    // There is one reference here. Releasing it before taking the new one would bring the count to
    // 0 and delete the body being assigned.
    a = alias;
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(a.Get(), 3);
}

TEST(RefCounted, AssignmentTakesTheNewReferenceBeforeReleasingTheOld) {
    // The only reference to the new body is reachable only through the old
    // one: releasing first would delete the new body before it is taken.
    int deletions = 0;
    struct Node : QxMubRef::RefCounted_t {
        explicit Node(int* d) : deletions(d) {}
        QxMubRef::RefPtr_t<Node> next;
        int* deletions;
        void DeleteSelf() override {
            ++*deletions;
            delete this;
        }
    };
    QxMubRef::RefPtr_t<Node> head(new Node(&deletions));
    head->next.Reset(new Node(&deletions));
    Node* second = head->next.Get();
    // The second node goes from 1 to 2 when head takes it. The first node then drops to 0 and is
    // deleted, and its next pointer releases the second node back to 1.
    head = head->next;
    EXPECT_EQ(head.Get(), second);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(head->GetRefCount(), 1);
}

TEST(RefCounted, CountingFromManyThreadsDeletesOnce) {
    int deletions = 0;
    {
        Handle shared(&deletions);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&shared] {
                // The copy dies at the end of the iteration, so a thread adds and drops 10000
                // references; a lost update would leave a wrong count or delete the body early.
                for (int i = 0; i < 10000; ++i) Handle copy(shared);
            });
        // The threads must be joined before the count is read and before shared goes out of scope,
        // since they use it by reference.
        for (auto& t : threads) t.join();
        EXPECT_EQ(shared.Count(), 1);
    }
    EXPECT_EQ(deletions, 1);
}

}  // namespace
