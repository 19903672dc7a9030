#pragma once

// Keeps memory the program frees at the top of its heap instead of handing it back to the system
// at once (glibc's trim threshold raised to kFreedHeapKeptBytes). A followed log is checked tens of
// times a second, and each check and paint allocates and frees buffers of some 64 KiB: with the
// default threshold every free gave those pages back and the next check faulted them in again,
// each time with a flush of the processor's address caches on every core, which cost as much as
// the rest of the check and the paint together. Large buffers (the document's storage) are
// mapped on their own as before and still go back whole when freed. Nothing happens where the C
// library is not glibc. Call once, before the first window.
void KeepFreedHeap();

// The most freed bytes the heap's top keeps (above glibc's own largest dynamic threshold, so the
// setting is the one in force whatever the program allocated before).
inline constexpr long kFreedHeapKeptBytes = 128L << 20;
