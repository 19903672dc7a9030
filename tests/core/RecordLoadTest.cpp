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
