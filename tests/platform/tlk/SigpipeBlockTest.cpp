// A write to a connection whose peer is gone must fail with EPIPE inside
// the client, not end the host process by SIGPIPE.
#include "SigpipeBlock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

bool SigpipePending() {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

TEST(SigpipeBlockTest, AWriteToAClosedPeerFailsWithoutEndingTheProcess) {
    std::signal(SIGPIPE, SIG_DFL);  // as in a host that never touched it
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ::close(ends[1]);
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    {
        QxTlkMsg::SigpipeBlock block;
        const char byte = 'x';
        EXPECT_EQ(::write(ends[0], &byte, 1), -1);  // without the block, SIGPIPE ends the test here
        EXPECT_EQ(errno, EPIPE);
    }
    EXPECT_FALSE(SigpipePending()) << "the signal it raised is taken back";
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGPIPE), sigismember(&before, SIGPIPE)) << "the thread's mask is restored";
    ::close(ends[0]);
}

}  // namespace
