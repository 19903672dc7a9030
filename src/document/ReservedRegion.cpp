#include "ReservedRegion.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <thread>

namespace {

// Committing in steps of this size keeps the number of mprotect calls small. (Huge pages are not
// asked for: on virtual machines their first touch costs far more than it saves.)
constexpr qint64 kCommitStep = qint64(2) << 20;

// Unmapping a gigabyte takes tens of milliseconds; beyond this size it is done off the caller.
constexpr qint64 kReleaseOffThread = qint64(64) << 20;

qint64 PageSize() {
    static const qint64 size = ::sysconf(_SC_PAGESIZE);
    return size;
}

qint64 RoundUp(qint64 value, qint64 step) {
    return (value + step - 1) / step * step;
}

}  // namespace

ReservedRegion::ReservedRegion(qint64 capacity) {
    capacity_ = RoundUp(qMax<qint64>(capacity, 1), PageSize());
    // PROT_NONE: a reservation is not charged against the commit limit, even under strict
    // overcommit; only the part made writable by Commit() is.
    void* p = ::mmap(nullptr, size_t(capacity_), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
}

ReservedRegion::~ReservedRegion() {
    if (data_ == nullptr) return;
    if (committed_ >= kReleaseOffThread) {
        char* data = data_;
        const size_t size = size_t(capacity_);
        std::thread([data, size] { ::munmap(data, size); }).detach();
    } else {
        ::munmap(data_, size_t(capacity_));
    }
}

bool ReservedRegion::Commit(qint64 bytes) {
    if (bytes <= committed_) return true;
    if (bytes > capacity_) return false;
    const qint64 target = qMin(capacity_, RoundUp(bytes, bytes < kCommitStep ? PageSize() : kCommitStep));
    if (::mprotect(data_ + committed_, size_t(target - committed_), PROT_READ | PROT_WRITE) != 0) return false;
#ifdef MADV_POPULATE_WRITE
    // A step's pages are faulted in by one call rather than one fault each as the writer reaches
    // them: on a virtual machine a fault costs microseconds. Failing (an older kernel) changes
    // nothing but that.
    if (target - committed_ >= kCommitStep)
        ::madvise(data_ + committed_, size_t(target - committed_), MADV_POPULATE_WRITE);
#endif
    committed_ = target;
    return true;
}
