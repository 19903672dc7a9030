#pragma once

#include <QtGlobal>

// Asks the system to back the whole 2 MiB pages inside [data, data + size) of an allocation not
// yet written with huge pages (Linux's transparent huge pages, where they are on "madvise"): a
// buffer of gigabytes filled on a worker is then faulted in 2 MiB at a time instead of 4 KiB,
// which takes that thread half the time and spares the other threads of the process the stalls
// of hundreds of thousands of faults. Nothing happens where the system has no such pages; the
// memory stays the caller's. One system call.
void AdviseHugePages(void* data, qint64 size);
