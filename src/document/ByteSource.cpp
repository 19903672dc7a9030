/*
 * Positioned reads of an open descriptor, or of bytes held in memory. Neither moves a shared
 * offset.
 */
#include "ByteSource.h"

#include <cstring>

#include <unistd.h>

qint64 FileSource::ReadAt(qint64 offset, char* into, qint64 count) const {
    qint64 done = 0;
    // pread may return fewer bytes than asked, so it loops until count is reached or it returns 0
    // at the file's end.
    while (done < count) {
        const ssize_t got = RetryOnInterrupt(
            [&] { return ::pread(fd_.Get(), into + done, size_t(count - done), off_t(offset + done)); });
        if (got < 0) return -1;
        if (got == 0) break;
        done += got;
    }
    return done;
}

qint64 MemorySource::ReadAt(qint64 offset, char* into, qint64 count) const {
    // An offset at or past the end reads nothing instead of failing.
    if (offset >= bytes_.size()) return 0;
    const qint64 n = qMin(count, bytes_.size() - offset);
    std::memcpy(into, bytes_.constData() + offset, size_t(n));
    return n;
}
