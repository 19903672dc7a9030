#pragma once

#include <QString>
#include <cstdint>
#include <ctime>
#include <optional>

// What identifies one state of a file on disk: its exact modification time, size and identity.
// Two equal signatures mean the poll may trust that nothing changed; the two-second timestamp text
// alone would miss a rewrite within the same step.
struct FileSignature {
    std::int64_t modifiedNs = 0;
    std::int64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool regular = false;

    friend bool operator==(const FileSignature&, const FileSignature&) = default;
};

// One look at a path: what the poll needs, from a single stat().
struct FileStatus {
    QString timeStamp;  // "yyyy/mm/dd hh:nn:ss", local time, two-second steps
    FileSignature signature;
};

// The status of path when it exists for this program: an entry that is not a directory whose
// modification time, in local time, falls in 1980 to 2107. Otherwise nullopt (empty path, missing
// entry, folder, time out of range). Costs one stat().
std::optional<FileStatus> StatWatchedFile(const QString& path);

// True when StatWatchedFile finds the path.
bool WatchedFileExists(const QString& path);

// The timestamp text of a moment given in seconds since the epoch: local time, odd seconds
// rounded down to the even second below, or nullopt outside the years 1980 to 2107.
std::optional<QString> TimeStampText(std::time_t seconds);
