#include "HugePages.h"

#include <sys/mman.h>

#include <cstdint>

void AdviseHugePages(void* data, qint64 size) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + std::uintptr_t(size)) & ~(kHugePage - 1);
    // Only a hint: a system without huge pages refuses it, and the buffer works the same.
    if (size > 0 && end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
