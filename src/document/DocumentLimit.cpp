/*
 * Works out the largest index a document may have by reading the machine's memory through sysconf
 * and combining it with the control-group and address-space bounds, then caching the result for
 * the process.
 */
#include "DocumentLimit.h"

#include "MemoryLimits.h"
#include "TextDocument.h"

#include <unistd.h>

#include <algorithm>

namespace {

qint64 PhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Falls back to 4 GiB when sysconf gives no usable count or page size.
    if (pages <= 0 || pageSize <= 0) return qint64(4) << 30;
    return qint64(pages) * pageSize;
}

}  // namespace

qint64 DocumentLimitFor(const MemoryBounds& bounds) {
    qint64 memory = bounds.physical > 0 ? bounds.physical : qint64(4) << 30;
    if (bounds.controlGroup > 0) memory = std::min(memory, bounds.controlGroup);
    // E.g. 8 GiB physical under a 2 GiB control group gives a 1 GiB limit.
    qint64 limit = std::max(kSmallestDocumentLimit, memory / 2);
    if (bounds.addressSpace <= 0) return limit;
    const qint64 room = std::min(kAddressSpaceForTheRest, bounds.addressSpace / 2);
    // E.g. a 3 GiB address space leaves room = min(1 GiB, 1.5 GiB), so each document gets 2 GiB /
    // 3, about 683 MiB.
    const qint64 each = (bounds.addressSpace - room) / kDocumentsAtOnce;
    if (TextDocument::ReservedBytes(limit) <= each) return limit;
    // The largest limit whose reservation fits, found by halving: the reservation grows with it.
    qint64 low = kSmallestDocumentLimit;
    qint64 high = limit;
    while (high - low > 1) {
        const qint64 middle = low + (high - low) / 2;
        (TextDocument::ReservedBytes(middle) <= each ? low : high) = middle;
    }
    return low;
}

qint64 DocumentLimit() {
    // A function-local static, initialised once on the first call even across threads.
    static const qint64 limit =
        DocumentLimitFor({PhysicalMemory(), ControlGroupMemoryLimit(ReadSmallFile), AddressSpaceLimit()});
    return limit;
}
