/*
 * Reads a regular file whole into memory under a byte limit, and builds the error texts for its
 * failures. ReadWholeFile sizes its buffer from fstat, then reads to end of file, doubling the
 * buffer as needed but never past maxBytes. Once the buffer holds maxBytes, a one-byte probe read
 * tells a file of exactly that size from a larger one.
 */
#include "platform/TextFile.h"

#include "platform/Errors.h"
#include "platform/PathCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Closes the descriptor on every way out of the read.
struct FileDescriptor {
    // A negative value means there is nothing to close.
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

QString FileOpenErrorText(const QString& path, int errorNumber) {
    return QStringLiteral("ファイル %1 を開けません: %2")
        .arg(PathForDisplay(path), QString::fromLocal8Bit(std::strerror(errorNumber)));
}

QString TooLargeErrorText() {
    return QStringLiteral("文字列の大きさがメモの制限を越えました");
}

QByteArray ReadWholeFile(const QString& path, qint64 maxBytes) {
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
    FileDescriptor file{::open(PathToBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        const int error = errno;
        throw KelmoraError(FileOpenErrorText(path, error), error);
    }
    struct stat st{};
    if (::fstat(file.fd, &st) != 0) throw KelmoraError(FileOpenErrorText(path, errno));
    if (!S_ISREG(st.st_mode)) {
        throw KelmoraError(QStringLiteral("ファイル %1 を開けません: 通常のファイルではありません").arg(PathForDisplay(path)));
    }
    // Refused before any allocation, so a huge file never sizes the buffer.
    if (st.st_size > maxBytes) throw KelmoraError(TooLargeErrorText());

    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            // The file may have grown since fstat; keep reading to its end.
            const qint64 grown = qMax<qint64>(bytes.size() * 2, 64 * 1024);
            // Once the buffer is full at the limit, a further byte means the file is too large,
            // and end of file means it fits exactly.
            if (bytes.size() >= maxBytes) {
                char probe = 0;
                const ssize_t extra = ::read(file.fd, &probe, 1);
                if (extra == 0) break;
                if (extra > 0) throw KelmoraError(TooLargeErrorText());
                if (errno == EINTR) continue;
                throw KelmoraError(FileOpenErrorText(path, errno));
            }
            // A 10 KiB buffer grows to 64 KiB and a 100 KiB one to 200 KiB, capped at maxBytes.
            bytes.resize(qsizetype(qMin(grown, maxBytes)));
        }
        const ssize_t got = ::read(file.fd, bytes.data() + used, size_t(bytes.size() - used));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw KelmoraError(FileOpenErrorText(path, errno));
        }
        used += got;
    }
    // Drops the unused tail when the file shrank after fstat or the buffer grew past the file's
    // end.
    bytes.truncate(used);
    return bytes;
}
