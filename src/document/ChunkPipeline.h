#pragma once

#include "ByteSource.h"
#include "DocumentBuilder.h"

#include <functional>

// How a large read is split to be indexed on several threads. Tests make the ranges tiny, so that
// their edges fall inside characters and between a CR and its LF.
struct IndexSplit {
    // From this many new bytes on, the bytes are indexed in ranges on several threads.
    qint64 parallelFrom = qint64(16) << 20;
    // Bytes of each range (a positive multiple of 64; ranges after the first start at multiples
    // of it): a whole number of fingerprint blocks, small enough to stay in a core's cache between
    // the read and the scan. Every range in flight holds its bytes and its scan (about as many
    // bytes again in breaks, hashes and encoded lines), two a thread: at 256 KiB they cost a few
    // MB at the load's peak, where 1 MiB cost nearly 20, and the load is no slower.
    qint64 rangeBytes = qint64(256) << 10;
    // Threads that read and scan ranges beside the one that stitches them; 0: one fewer than the
    // cores this process may run on, at least one.
    int threads = 0;
};

// How a feed of a file's bytes into a builder ended.
enum class FeedEnd { Done, Cancelled, ReadError, Builder };

// Feeds source's bytes from builder.Size() on into builder, in ranges of split.rangeBytes that
// split.threads threads read, fingerprint and scan on their own, each range's lines found from its
// first line break on (UTF-8: from its first byte, by the 16 bytes before it) with their hashes,
// while the calling thread stitches them into the index in file order: the document is the same
// as fed in one piece. Stops after the first range the file ends in (it may have grown past
// since: the caller reads on). cancelled is polled and progress told the bytes fed between ranges.
// *status is the builder's last answer, *readError a read's errno. Rethrows on this thread what a
// helper thread threw. O(bytes / threads) for the helpers, O(lines + ranges) for the caller.
FeedEnd FeedInRanges(DocumentBuilder& builder, const ByteSource& source, const IndexSplit& split,
                     const std::function<bool()>& cancelled, const std::function<void(qint64)>& progress,
                     DocumentBuilder::Status* status, int* readError);
