#include "ChangeCheck.h"

#include <ctime>

LoadRecord RecordLoad(const FileSignature& seen, std::int64_t loadStartNs) {
    LoadRecord record;
    record.signature = seen;
    // A time that falls on a whole second may come from a file system that keeps no fractions.
    const bool fine = seen.modifiedNs % 1'000'000'000 != 0;
    record.racy = seen.modifiedNs > loadStartNs - (fine ? FineRacyWindowNs : RacyWindowNs);
    return record;
}

std::optional<std::int64_t> DeferCompareUntil(const FileSignature& seen, std::int64_t shownSize, std::int64_t nowNs) {
    const bool fine = seen.modifiedNs % 1'000'000'000 != 0;
    // Only a regular file is compared; anything else is refused by the load at once.
    if (!seen.regular || seen.size != shownSize || !fine) return std::nullopt;
    const std::int64_t until = seen.modifiedNs + FineRacyWindowNs + 1;
    if (until <= nowNs) return std::nullopt;
    return until;
}

PollAction DecidePoll(const LoadRecord& record, const QString& shownTimeStamp, const FileStatus& now) {
    if (now.timeStamp != shownTimeStamp || record.signature != now.signature || record.clearedWhileMissing) {
        return PollAction::Load;
    }
    return record.racy || record.unsized ? PollAction::Verify : PollAction::None;
}

bool SignatureTellsNothing(const FileSignature& seen, std::int64_t loadedBytes) {
    return seen.regular && seen.size == 0 && loadedBytes > 0;
}

std::int64_t WallClockNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
