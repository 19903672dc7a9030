#pragma once

#include "FileSignature.h"

#include <cstdint>
#include <optional>

// What the poll remembers of the last load, beyond the timestamp text it shows.
struct LoadRecord {
    // The file as the load found it; none before the first load of the current file.
    std::optional<FileSignature> signature;
    // The file was modified less than RacyWindowNs before the load began: a later write within
    // the same tick of the file system's clock, to the same size, would leave the signature
    // as it is, so the next poll reads the file once more to be sure.
    bool racy = false;
    // A poll cleared the view because the file was gone; its return is loaded whatever its times.
    bool clearedWhileMissing = false;
    // The signature tells nothing of the file's content (SignatureTellsNothing): every poll reads
    // it once more and shows it if it differs.
    bool unsized = false;
};

// Whether seen, the file as a load found it, says nothing of its content: a regular file that
// stat calls empty but that held loadedBytes bytes all the same (procfs, cgroupfs and debugfs
// make their files' content as they are read, and give them no size or time of change).
bool SignatureTellsNothing(const FileSignature& seen, std::int64_t loadedBytes);

// How close to the load a modification must be for the signature not to be trusted: a second on
// a file system that keeps whole seconds (or two), where a later write can hide for that long;
// far less where times carry fractions of a second, since a write is stamped with the clock tick
// (a few milliseconds) it fell in. Trusting a busy log's signature spares a whole-file compare
// after every append.
inline constexpr std::int64_t RacyWindowNs = 1'000'000'000;
inline constexpr std::int64_t FineRacyWindowNs = 50'000'000;

// The record of a load that began at loadStartNs (wall clock) and found the file as seen.
LoadRecord RecordLoad(const FileSignature& seen, std::int64_t loadStartNs);

// When a load would compare a file of the size shown block by block (a touch, a rewrite in place)
// and the file's time is still in the racy window, the compare waits for the window to pass: one
// compare of a gigabyte then does, where a compare at once would need a second one to be sure.
// Returns the wall-clock time to look again, or nullopt to load now: for a file of another size,
// one that is not a regular file, an old time, or a file system that keeps whole seconds (a wait
// of a second would show).
std::optional<std::int64_t> DeferCompareUntil(const FileSignature& seen, std::int64_t shownSize, std::int64_t nowNs);

// What the poll does with the file it now finds.
enum class PollAction {
    None,    // nothing changed
    Verify,  // nothing seen to change, but the last load was racy, or the signature tells nothing:
             // read it and show it if it differs
    Load,    // the timestamp text or the signature differs, or the file came back: load it
};

// The poll's decision. Costs nothing beyond the comparison.
PollAction DecidePoll(const LoadRecord& record, const QString& shownTimeStamp, const FileStatus& now);

// The wall clock in nanoseconds since the epoch, the clock file times are kept in.
std::int64_t WallClockNs();
