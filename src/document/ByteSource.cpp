#include "ByteSource.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

FileSource::~FileSource() {
    ::close(fd_);
}

qint64 FileSource::ReadAt(qint64 offset, char* into, qint64 count) const {
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, into + done, size_t(count - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

qint64 MemorySource::ReadAt(qint64 offset, char* into, qint64 count) const {
    if (offset >= bytes_.size()) return 0;
    const qint64 n = qMin(count, bytes_.size() - offset);
    std::memcpy(into, bytes_.constData() + offset, size_t(n));
    return n;
}
