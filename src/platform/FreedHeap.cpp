#include "FreedHeap.h"

// Any header of the C library says which one it is (__GLIBC__).
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFreedHeap() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, int(kFreedHeapKeptBytes));
#endif
}
