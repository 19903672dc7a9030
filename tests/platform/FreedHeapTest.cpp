#include "FreedHeap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELMORA_OWN_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELMORA_OWN_MALLOC 1
#endif

// Small blocks freed at the heap's top stay with the process: the next check reuses their pages
// instead of faulting them in again. Larger than glibc's own largest dynamic threshold (64 MiB),
// so only the setting can keep them.
TEST(FreedHeapTest, SmallBlocksFreedAtTheTopStayWithTheProcess) {
#if !defined(__GLIBC__) || defined(KELMORA_OWN_MALLOC)
    GTEST_SKIP() << "the heap is not glibc's";
#else
    KeepFreedHeap();
    constexpr size_t kBlock = 16 << 10;
    constexpr size_t kTotal = size_t(96) << 20;
    static_assert(kTotal < size_t(kFreedHeapKeptBytes));
    std::vector<void*> blocks;
    blocks.reserve(kTotal / kBlock);
    for (size_t made = 0; made < kTotal; made += kBlock) blocks.push_back(std::malloc(kBlock));
    const char* grown = static_cast<const char*>(sbrk(0));
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    const char* after = static_cast<const char*>(sbrk(0));
    EXPECT_EQ(after, grown);
#endif
}
