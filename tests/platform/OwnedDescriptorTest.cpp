/*
 * Checks RetryOnInterrupt, which repeats a call only while it fails with EINTR. Also checks
 * OwnedDescriptor, which closes its descriptor once, whether its owner ends by scope or by Close,
 * and hands the descriptor over on move.
 */
#include "OwnedDescriptor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool IsOpen(int fd) {
    // F_GETFD fails on a descriptor that is not open.
    return ::fcntl(fd, F_GETFD) != -1;
}

}  // namespace

TEST(RetryOnInterruptTest, RetriesOnlyAnInterruptedCall) {
    struct Case {
        const char* name;
        int failures;  // calls that fail before the last one
        int failure;   // their errno
        int last;      // what the last call returns
        int wantCalls;
        int wantResult;
    };
    // A failure other than EINTR is returned as is after one call.
    const Case cases[] = {
        {"succeeds at once", 0, 0, 7, 1, 7},
        {"interrupted twice, then succeeds", 2, EINTR, 5, 3, 5},
        {"another error is the call's own", 1, EBADF, 9, 1, -1},
    };
    for (const Case& c : cases) {
        int calls = 0;
        const int result = RetryOnInterrupt([&] {
            if (calls++ < c.failures) {
                errno = c.failure;
                return -1;
            }
            return c.last;
        });
        EXPECT_EQ(calls, c.wantCalls) << c.name;
        EXPECT_EQ(result, c.wantResult) << c.name;
    }
}

TEST(OwnedDescriptorTest, ClosesOnceWhereverItsOwnerEnds) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        OwnedDescriptor owner(fd);
        OwnedDescriptor moved(std::move(owner));
        // The moved-from owner gives up the descriptor, so leaving the scope closes it only
        // through moved.
        EXPECT_FALSE(owner.IsOpen());
        EXPECT_EQ(moved.Get(), fd);
        EXPECT_TRUE(IsOpen(fd));
    }
    EXPECT_FALSE(IsOpen(fd));

    fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    OwnedDescriptor closed(fd);
    EXPECT_TRUE(closed.Close());
    EXPECT_FALSE(IsOpen(fd));
    EXPECT_TRUE(closed.Close()) << "a second close is a no-op";
}
