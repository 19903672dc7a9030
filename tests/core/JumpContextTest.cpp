#include "JumpContext.h"

#include <gtest/gtest.h>

TEST(JumpContext, ATargetLandsWithContextOrCentred) {
    // A view of 20 full rows: 3 rows of context, row 9 the middle.
    const struct {
        const char* name;
        std::optional<qint64> rowsFromTop;
        std::optional<qint64> above;
    } cases[] = {
        {"on screen with its context: the view stays", 3, std::nullopt},
        {"on screen, low but with context", 16, std::nullopt},
        {"on the top row", 0, 3},
        {"just above the view", -1, 3},
        {"a screen above", -20, 3},
        {"on the last row", 19, 16},
        {"just below the view", 20, 16},
        {"within a screen below", 39, 16},
        {"more than a screen above", -21, 9},
        {"more than a screen below", 40, 9},
        {"far off", std::nullopt, 9},
    };
    for (const auto& c : cases) EXPECT_EQ(JumpTopAbove(c.rowsFromTop, 20), c.above) << c.name;
}

TEST(JumpContext, ALowViewKeepsWhatContextItHasRoomFor) {
    const struct {
        int fullRows;
        int context;
        std::optional<qint64> aboveFar;
    } cases[] = {{1, 0, 0}, {2, 0, 0}, {3, 1, 1}, {5, 2, 2}, {7, 3, 3}, {40, 3, 19}};
    for (const auto& c : cases) {
        EXPECT_EQ(JumpContextRows(c.fullRows), c.context) << c.fullRows;
        EXPECT_EQ(JumpTopAbove(std::nullopt, c.fullRows), c.aboveFar) << c.fullRows;
        // A target on the last row of a view with room only for it stays where it is.
        if (c.context == 0) {
            EXPECT_EQ(JumpTopAbove(c.fullRows - 1, c.fullRows), std::nullopt) << c.fullRows;
        }
    }
}
