#include "ChangeCheck.h"

#include <gtest/gtest.h>

TEST(RecordLoad, AModificationJustBeforeTheLoadIsLookedAtAgain) {
    constexpr std::int64_t second = 1'000'000'000;
    constexpr std::int64_t load = 1'110'791'108 * second;
    struct Case {
        const char* name;
        std::int64_t modified;
        bool racy;
    };
    const Case cases[] = {
        // Whole seconds: perhaps a file system without fractions, where a later write can hide.
        {"whole second, at the load", load, true},
        {"whole second, 2 s before", load - 2 * second, false},
        // Fractions of a second: only the last clock ticks are in doubt.
        {"fine, 10 ms before", load - 10'000'000 + 1, true},
        {"fine, 300 ms before", load - 300'000'000 + 1, false},
        {"fine, after the load began", load + 1, true},
    };
    for (const Case& c : cases) {
        FileSignature seen;
        seen.modifiedNs = c.modified;
        EXPECT_EQ(RecordLoad(seen, load).racy, c.racy) << c.name;
    }
}

TEST(DeferCompareUntil, ACompareOfARacyFileWaitsForTheWindowToPass) {
    constexpr std::int64_t second = 1'000'000'000;
    constexpr std::int64_t now = 1'110'791'108 * second + 500'000'000;
    constexpr std::int64_t shown = 4096;
    struct Case {
        const char* name;
        std::int64_t modified;
        std::int64_t size;
        std::optional<std::int64_t> until;
        bool regular = true;
    };
    const Case cases[] = {
        {"touched just now", now - 1'000'000, shown, now - 1'000'000 + FineRacyWindowNs + 1},
        {"touched after the look began", now + 5, shown, now + 5 + FineRacyWindowNs + 1},
        {"touched before the window", now - FineRacyWindowNs - 1, shown, std::nullopt},
        // An append is read at once: its second look reads only what it added.
        {"grown just now", now - 1'000'000, shown + 10, std::nullopt},
        {"cut shorter just now", now - 1'000'000, shown - 10, std::nullopt},
        // A second's wait would show; such a file is looked at twice instead.
        {"whole second just now", now - 500'000'000, shown, std::nullopt},
        // A FIFO or a device is not compared: the load says what it is at once.
        {"not a regular file", now - 1'000'000, shown, std::nullopt, false},
    };
    for (const Case& c : cases) {
        FileSignature seen;
        seen.modifiedNs = c.modified;
        seen.size = c.size;
        seen.regular = c.regular;
        EXPECT_EQ(DeferCompareUntil(seen, shown, now), c.until) << c.name;
    }
}
