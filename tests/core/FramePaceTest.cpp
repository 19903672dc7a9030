/*
 * Tests FramePace, which tells how long a repaint asked for at a given time must wait so that
 * frames are drawn at least a frame apart. It also tests FrameOf, which turns a display rate into
 * a frame length in nanoseconds.
 */
#include "FramePace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Times go to FramePace in nanoseconds; the tables are in milliseconds.
constexpr std::int64_t kMs = 1'000'000;

}  // namespace

// Repaints asked for at these times (ms) with a frame of 16 ms: what each waits.
TEST(FramePaceTest, ARepaintWaitsOnlyWithinAFrameOfTheLastOneDrawn) {
    struct Step {
        std::int64_t askedMs;
        std::int64_t waitsMs;  // 0: drawn at once
        bool drawnAfterWait;   // the caller draws the frame waited for
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Trace of "waited for": at 0 a frame is drawn at once; 4 waits 12 and is drawn at 16; 20
    // waits 16 + 16 - 20 = 12. Then 32 is a full frame after 16 and is drawn at once. In the last
    // case, 3 is before the frame at 10, so it waits the whole 16.
    const Case cases[] = {
        {"the first repaint ever is drawn at once", {{5, 0, false}}},
        {"a quiet spell of a frame or more: at once", {{0, 0, false}, {16, 0, false}, {100, 0, false}}},
        {"within a frame: waits for the rest of it", {{0, 0, false}, {1, 15, false}, {15, 1, false}}},
        {"the frame waited for counts as drawn", {{0, 0, false}, {4, 12, true}, {20, 12, false}, {32, 0, false}}},
        {"a clock behind the last frame waits a whole frame", {{10, 0, false}, {3, 16, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePace pace;
        pace.SetFrame(16 * kMs);
        for (const Step& step : c.steps) {
            const std::int64_t waits = pace.Ask(step.askedMs * kMs);
            EXPECT_EQ(waits, step.waitsMs * kMs) << "asked at " << step.askedMs;
            // A zero wait counts as drawn at once. Only a delayed draw must be reported through
            // Drawn.
            if (step.drawnAfterWait) pace.Drawn(step.askedMs * kMs + waits);
        }
    }
}

TEST(FramePaceTest, TheFrameFollowsTheDisplaysRateAndSixtyWhenItSaysNothingSensible) {
    struct Case {
        double rate;
        std::int64_t frameNs;
    };
    // The frame is 1e9 / rate rounded, so 60 gives 16 666 667 and 144 gives 6 944 444. A rate of
    // 0, a negative rate or a rate of 1e9 falls back to sixty's frame.
    const Case cases[] = {{60, 16'666'667}, {144, 6'944'444}, {30, 33'333'333},
                          {0, 16'666'667},  {-5, 16'666'667}, {1e9, 16'666'667}};
    for (const Case& c : cases) EXPECT_EQ(FramePace::FrameOf(c.rate), c.frameNs) << c.rate;
}
