#include "ScratchFiles.h"

#include "PathCodec.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kPrefix[] = "kelmora-unpacked.";

// A folder this user may write files into.
bool WritableFolder(const QByteArray& folder) {
    struct stat st {};
    return !folder.isEmpty() && folder.startsWith('/') && ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.constData(), W_OK | X_OK) == 0;
}

// The "<pid>.<start>." part of this process's scratch names.
QByteArray OwnTag() {
    const pid_t pid = ::getpid();
    const std::optional<qint64> start = ProcessStartTime(pid);
    return QByteArray::number(qint64(pid)) + '.' + QByteArray::number(start.value_or(0)) + '.';
}

// The pid and start time a scratch name carries, or false for any other name.
bool ParseScratchName(const char* name, pid_t* pid, qint64* start) {
    const std::size_t prefix = sizeof kPrefix - 1;
    if (std::strncmp(name, kPrefix, prefix) != 0) return false;
    const char* at = name + prefix;
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(at, &end, 10);
    if (errno != 0 || end == at || *end != '.' || number <= 0 || number > INT_MAX) return false;
    at = end + 1;
    const long long started = std::strtoll(at, &end, 10);
    if (errno != 0 || end == at || *end != '.' || started < 0) return false;
    // mkostemp's six characters follow.
    if (std::strlen(end + 1) != 6) return false;
    *pid = pid_t(number);
    *start = started;
    return true;
}

}  // namespace

QString ScratchFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && WritableFolder(QByteArray(runtime))) return PathFromBytes(QByteArray(runtime));
    const char* temporary = std::getenv("TMPDIR");
    if (temporary && WritableFolder(QByteArray(temporary))) return PathFromBytes(QByteArray(temporary));
    return QStringLiteral("/tmp");
}

std::optional<ScratchFile> CreateScratchFile(const QString& folder) {
    QByteArray name = PathToBytes(folder);
    if (!name.endsWith('/')) name += '/';
    name += kPrefix + OwnTag() + "XXXXXX";
    // mkostemp opens with O_CREAT | O_EXCL and mode 0600, whatever the umask leaves.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ScratchFile file{PathFromBytes(name), OwnedDescriptor(fd)};
    return file;
}

std::optional<qint64> ProcessStartTime(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    OwnedDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen()) return std::nullopt;
    char text[1024];
    const ssize_t got = RetryOnInterrupt([&] { return ::read(fd.Get(), text, sizeof text - 1); });
    if (got <= 0) return std::nullopt;
    text[got] = '\0';
    // The command name in parentheses may hold spaces and parentheses: fields count from the last ")".
    const char* at = std::strrchr(text, ')');
    if (!at) return std::nullopt;
    // Field 3, the state, follows; the start time is field 22.
    ++at;
    for (int field = 3; field <= 22; ++field) {
        while (*at == ' ') ++at;
        if (*at == '\0') return std::nullopt;
        if (field == 22) return qint64(std::strtoll(at, nullptr, 10));
        while (*at != ' ' && *at != '\0') ++at;
    }
    return std::nullopt;
}

int RemoveLeftoverScratchFiles(const QString& folder) {
    const QByteArray bytes = PathToBytes(folder);
    OwnedDescriptor folderFd(::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.IsOpen()) return 0;
    DIR* listing = ::fdopendir(::dup(folderFd.Get()));
    if (!listing) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        pid_t pid = 0;
        qint64 start = 0;
        if (!ParseScratchName(entry->d_name, &pid, &start)) continue;
        struct stat st {};
        if (::fstatat(folderFd.Get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const std::optional<qint64> running = ProcessStartTime(pid);
        if (running && *running == start) continue;
        // Without /proc nothing can be told of any process: every file is left alone.
        if (!running && ::access("/proc/self/stat", R_OK) != 0) continue;
        if (::unlinkat(folderFd.Get(), entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(listing);
    return removed;
}

std::optional<qint64> FreeSpaceOf(int fd) {
    struct statvfs vfs {};
    if (::fstatvfs(fd, &vfs) != 0) return std::nullopt;
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}
