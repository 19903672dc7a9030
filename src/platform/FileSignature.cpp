/*
 * Turns one stat() of a path into what the poll needs: a local-time timestamp text in two-second
 * steps, and an exact signature of modification time, size, device, inode and whether the entry is
 * a regular file. StatWatchedFile gives nullopt for an empty path, a failed stat, a folder, or a
 * time that TimeStampText rejects because its local year falls outside 1980 to 2107.
 * WatchedFileExists only asks whether that status exists.
 */
#include "FileSignature.h"

#include "PathCodec.h"

#include <sys/stat.h>

std::optional<QString> TimeStampText(std::time_t seconds) {
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    const int year = local.tm_year + 1900;
    // The packed form the text comes from holds seven bits of years from 1980, and seconds halved.
    if (year < 1980 || year > 2107) return std::nullopt;
    // A leap second (60) gives 58; otherwise the low bit is cleared, so 37 becomes 36 and 36 stays
    // 36.
    const int second = local.tm_sec >= 60 ? 58 : local.tm_sec & ~1;
    return QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", year, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                             local.tm_min, second);
}

std::optional<FileStatus> StatWatchedFile(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    struct stat st {};
    if (::stat(PathToBytes(path).constData(), &st) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    std::optional<QString> text = TimeStampText(st.st_mtim.tv_sec);
    if (!text) return std::nullopt;
    FileStatus status;
    status.timeStamp = *text;
    // Whole seconds and nanoseconds are joined into one count, so two writes within the same
    // second still differ.
    status.signature.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    status.signature.size = st.st_size;
    status.signature.device = st.st_dev;
    status.signature.inode = st.st_ino;
    status.signature.regular = S_ISREG(st.st_mode);
    return status;
}

bool WatchedFileExists(const QString& path) {
    return StatWatchedFile(path).has_value();
}
