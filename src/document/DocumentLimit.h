#pragma once

#include <QtGlobal>

// What bounds the memory of this process, in bytes; 0 where there is no such bound.
struct MemoryBounds {
    qint64 physical = 0;      // the machine's memory
    qint64 controlGroup = 0;  // the control group's limit (v2 memory.max, v1 memory.limit_in_bytes)
    qint64 addressSpace = 0;  // the address-space limit (RLIMIT_AS, `ulimit -v`)
};

// Documents alive at once, each with its reservation: the one shown, the one a load builds
// beside it, and an older one a search may still be reading.
inline constexpr int kDocumentsAtOnce = 3;
// What the rest of the program needs of an address-space limit, at most: Qt, its fonts and
// plugins, the threads' stacks, the read cache and a load's chunks.
inline constexpr qint64 kAddressSpaceForTheRest = qint64(1) << 30;
// The smallest limit given, whatever the bounds: an empty file still needs a document.
inline constexpr qint64 kSmallestDocumentLimit = qint64(64) << 10;

// The most memory a document's index may take for bounds, in bytes: half of the memory this
// process may use (physical memory, or the control group's limit when that is lower), and under
// an address-space limit no more than lets kDocumentsAtOnce documents reserve their address
// space (TextDocument::ReservedBytes) in what the limit leaves after kAddressSpaceForTheRest (or
// half the limit, when it is smaller than twice that). Never below kSmallestDocumentLimit.
// O(log of the limit).
qint64 DocumentLimitFor(const MemoryBounds& bounds);

// DocumentLimitFor the bounds of this process, read once. The file's bytes are not held, so this
// is what limits a file: about one byte a line for short ASCII lines, two or three for longer or
// non-ASCII ones, plus 40 bytes per 64 lines and 8 per 64 KiB.
qint64 DocumentLimit();
