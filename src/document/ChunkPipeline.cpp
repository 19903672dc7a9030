#include "ChunkPipeline.h"

#include "Fingerprints.h"
#include "LineScanner.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

static_assert(DocumentBuilder::kHeadRoom >= 16, "a range is read with the 16 bytes before it");

// One range's buffer with the head room the builder writes a carried character into (the
// range's own 16 bytes before it are read there first), and what its thread found in it.
struct Range {
    explicit Range(qint64 room)
        : storage(std::make_unique_for_overwrite<char[]>(size_t(DocumentBuilder::kHeadRoom + room))) {}
    std::unique_ptr<char[]> storage;
    qint64 want = 0;
    qint64 size = 0;
    int error = 0;
    std::exception_ptr failure;
    bool scanned = false;
    ChunkScan scan;
    // Fingerprints of the whole blocks it holds, when it starts at a block's start.
    std::vector<quint64> blocks;
    qint64 blockCount = -1;
    char* Data() { return storage.get() + DocumentBuilder::kHeadRoom; }
};

// How many steps below the thread that starts a feed its helpers run. On a busy machine the
// window's thread and the first screen's read, at the starting priority, come first while the
// index waits; cores left idle still take the helpers at once, so a quiet machine loses nothing.
// Within a process the kernel weighs threads by it; beside other programs the process keeps its
// share (scheduler groups), so the helpers only give way to their own window.
constexpr int kHelperNiceSteps = 10;

// Lowers the calling thread's own priority by kHelperNiceSteps (Linux keeps a nice value per
// thread). Once lowered it cannot be raised again without privilege: only threads that end
// with their work call it.
void LowerThisThread() {
    const auto self = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0) (void)::setpriority(PRIO_PROCESS, self, std::min(19, nice + kHelperNiceSteps));
}

// The cores this process may run on (taskset, cgroups' cpusets), not all the machine has.
int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

class Pipeline {
public:
    Pipeline(DocumentBuilder& builder, const ByteSource& source, const IndexSplit& split)
        : builder_(builder),
          source_(source),
          range_(split.rangeBytes),
          maxBreaks_(std::max<qint64>(64, split.rangeBytes / 8)),
          threads_(split.threads > 0 ? split.threads : std::max(1, UsableCores() - 1)),
          start_(builder.Size()) {
        // Two ranges a thread: one it works on, one waiting to be stitched.
        const int count = std::max(4, 2 * threads_);
        ranges_.reserve(size_t(count));
        for (int k = 0; k < count; ++k) ranges_.emplace_back(range_);
        ready_.assign(size_t(count), -1);
        encoding_ = builder.ChunkEncoding();
        decided_ = encoding_.has_value();
    }

    FeedEnd Run(const std::function<bool()>& cancelled, const std::function<void(qint64)>& progress,
                DocumentBuilder::Status* status, int* readError) {
        builder_.FingerprintsByCaller(true);
        std::vector<std::thread> workers;
        // However this thread leaves, the helpers are stopped and joined first: destroying a
        // thread that runs ends the process.
        struct Join {
            Pipeline& pipeline;
            std::vector<std::thread>& workers;
            ~Join() {
                pipeline.Stop();
                for (std::thread& worker : workers) worker.join();
                pipeline.builder_.FingerprintsByCaller(false);
            }
        } join{*this, workers};
        for (int k = 0; k < threads_; ++k) workers.emplace_back([this] { Work(); });
        for (qint64 n = 0;; ++n) {
            Range* range = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return Ready(n) || n >= end_; });
                if (!Ready(n)) return FeedEnd::Done;
                range = &ranges_[Slot(n)];
            }
            if (cancelled && cancelled()) return FeedEnd::Cancelled;
            if (range->failure) std::rethrow_exception(range->failure);
            if (range->error != 0) {
                *readError = range->error;
                return FeedEnd::ReadError;
            }
            if (!AddPrints(*range)) {
                *status = DocumentBuilder::Status::TooLarge;
                return FeedEnd::Builder;
            }
            if (range->size > 0)
                *status = builder_.Feed(range->Data(), range->size, range->scanned ? &range->scan : nullptr);
            const bool last = range->size < range->want;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                consumed_ = n + 1;
                encoding_ = builder_.ChunkEncoding();
                hashing_ = builder_.HashesLines();
                decided_ = true;
                changed_.notify_all();
            }
            if (*status != DocumentBuilder::Status::Ok) return FeedEnd::Builder;
            if (progress) progress(builder_.Size());
            if (last) return FeedEnd::Done;
        }
    }

private:
    size_t Slot(qint64 n) const { return size_t(n % qint64(ranges_.size())); }
    bool Ready(qint64 n) const { return ready_[Slot(n)] == n; }
    // Where range n starts: the first at the builder's end, the others at multiples of range_.
    qint64 RangeStart(qint64 n) const { return n == 0 ? start_ : (start_ / range_ + n) * range_; }

    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }

    // The range's fingerprints, in file order, the whole blocks hashed by its thread.
    bool AddPrints(Range& range) {
        FingerprintWriter& prints = builder_.Fingerprinter();
        qint64 from = 0;
        if (range.blockCount > 0 && prints.PartialSize() == 0) {
            if (!prints.AddWhole(range.blocks.data(), range.blockCount)) return false;
            from = range.blockCount * kFingerprintBlock;
        }
        return prints.Add(range.Data() + from, range.size - from);
    }

    // A helper thread: takes the next range, reads, fingerprints and scans it, until the file's
    // end or Stop. Never throws: what is thrown goes to the stitching thread with the range.
    void Work() {
        LowerThisThread();
        for (;;) {
            qint64 n;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || next_ - consumed_ < qint64(ranges_.size()); });
                if (stop_ || next_ >= end_) return;
                n = next_++;
            }
            Range& range = ranges_[Slot(n)];
            try {
                Fill(range, n);
            } catch (...) {
                range.failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (range.size < range.want) end_ = std::min(end_, n + 1);
            ready_[Slot(n)] = n;
            changed_.notify_all();
        }
    }

    void Fill(Range& range, qint64 n) {
        const qint64 from = RangeStart(n);
        range.want = RangeStart(n + 1) - from;
        range.error = 0;
        range.failure = nullptr;
        range.scanned = false;
        range.blockCount = -1;
        range.size = 0;
        // The 16 bytes before the range come with it, for UTF-8's scan.
        const bool withBefore = from >= 16;
        char* into = withBefore ? range.Data() - 16 : range.Data();
        qint64 got = source_.ReadAt(withBefore ? from - 16 : from, into, range.want + (withBefore ? 16 : 0));
        if (got < 0) {
            range.error = errno;
            return;
        }
        char before[16] = {};
        if (withBefore) {
            if (got < 16) return;
            std::memcpy(before, into, 16);
            got -= 16;
        }
        range.size = got;
        if (from % kFingerprintBlock == 0) {
            range.blockCount = got / kFingerprintBlock;
            range.blocks.resize(size_t(range.blockCount));
            for (qint64 k = 0; k < range.blockCount; ++k)
                range.blocks[size_t(k)] = Fingerprint(range.Data() + k * kFingerprintBlock, kFingerprintBlock);
        }
        // The encoding is known once the first range is stitched; the first range itself is
        // scanned there.
        DocumentEncoding encoding = DocumentEncoding::Utf8;
        bool scan = false;
        bool hashing = true;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!decided_ && n > 0) changed_.wait(lock, [&] { return stop_ || decided_; });
            scan = encoding_.has_value();
            if (scan) encoding = *encoding_;
            hashing = hashing_;
            // One helper shares the scan with the stitching thread: it scans only while ahead.
            if (threads_ == 1 && n - consumed_ < qint64(ranges_.size()) - 1) scan = false;
        }
        if (!scan || got == 0) return;
        const bool utf8 = encoding == DocumentEncoding::Utf8 || encoding == DocumentEncoding::Utf8Bom;
        if (utf8 && (!withBefore || got != range.want || got % 64 != 0)) return;
        range.scanned = ScanChunk(encoding, range.Data(), got, from, before, maxBreaks_, range.scan, hashing);
    }

    DocumentBuilder& builder_;
    const ByteSource& source_;
    const qint64 range_;
    const qint64 maxBreaks_;
    const int threads_;
    const qint64 start_;
    std::vector<Range> ranges_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<qint64> ready_;                        // by slot: the range it holds ready, or -1
    qint64 next_ = 0;                                  // the next range a helper takes
    qint64 consumed_ = 0;                              // ranges stitched
    qint64 end_ = std::numeric_limits<qint64>::max();  // ranges past the file's end from here on
    bool stop_ = false;
    bool decided_ = false;
    bool hashing_ = true;  // whether the builder still stores line hashes
    std::optional<DocumentEncoding> encoding_;
};

}  // namespace

FeedEnd FeedInRanges(DocumentBuilder& builder, const ByteSource& source, const IndexSplit& split,
                     const std::function<bool()>& cancelled, const std::function<void(qint64)>& progress,
                     DocumentBuilder::Status* status, int* readError) {
    *status = DocumentBuilder::Status::Ok;
    Pipeline pipeline(builder, source, split);
    return pipeline.Run(cancelled, progress, status, readError);
}
