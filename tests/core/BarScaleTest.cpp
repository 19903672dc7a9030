#include "BarScale.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

// Over extents that fit a bar and extents far past it (lines past 2^31, the pixels of a line of
// 40 GB, the most a qint64 holds), the bar's ends are the text's ends, every value reads back as
// itself, and values grow with positions.
TEST(BarScale, MapsEveryExtentOntoTheBarWithExactEnds) {
    const qint64 cases[] = {
        0,
        1,
        599,
        BarScale::kMostValues,
        BarScale::kMostValues + 1,
        qint64(INT_MAX),
        (qint64(1) << 31) + 12345,  // lines past 2^31
        qint64(1) << 40,
        qint64(40) * 1000 * 1000 * 1000 * 8,  // the pixels of a row of 40 GB
        LLONG_MAX,
    };
    std::mt19937_64 random(31);
    for (const qint64 extent : cases) {
        SCOPED_TRACE(extent);
        const BarScale scale(extent);
        const int maximum = scale.Maximum();
        EXPECT_EQ(qint64(maximum), std::min(extent, BarScale::kMostValues));
        EXPECT_EQ(scale.Scaled(), extent > BarScale::kMostValues);
        EXPECT_EQ(scale.ValueOf(0), 0);
        EXPECT_EQ(scale.ValueOf(extent), maximum);
        EXPECT_EQ(scale.PositionOf(0), 0);
        EXPECT_EQ(scale.PositionOf(maximum), extent);
        // Out of range on either side: clamped.
        EXPECT_EQ(scale.ValueOf(-5), 0);
        EXPECT_EQ(scale.PositionOf(-5), 0);
        EXPECT_EQ(scale.PositionOf(INT_MAX), extent);
        if (extent < LLONG_MAX) {
            EXPECT_EQ(scale.ValueOf(extent + 1), maximum);
        }
        for (int k = 0; k < 200; ++k) {
            const int value = maximum == 0 ? 0 : int(random() % (quint64(maximum) + 1));
            const qint64 position = scale.PositionOf(value);
            ASSERT_EQ(scale.ValueOf(position), value);
            // The first position of its value: the one before shows the value before.
            if (position > 0) {
                ASSERT_EQ(scale.ValueOf(position - 1), value - 1);
            }
            const qint64 anywhere = extent == 0 ? 0 : qint64(random() % quint64(extent));
            ASSERT_LE(scale.PositionOf(scale.ValueOf(anywhere)), anywhere);
            ASSERT_GE(scale.ValueOf(anywhere + 1), scale.ValueOf(anywhere));
        }
        // A page of 30 lines: 30 values while they fit, fewer but at least one past that.
        if (!scale.Scaled()) {
            EXPECT_EQ(scale.StepOf(30), 30);
        }
        EXPECT_GE(scale.StepOf(30), 1);
        EXPECT_LE(scale.StepOf(30), 30);
        EXPECT_EQ(scale.StepOf(0), 1);
    }
}

// A bar given fewer values (as the view's tests give it) scales the same way.
TEST(BarScale, FewerValuesSpreadTheExtentEvenly) {
    const BarScale scale(10'000, 100);
    EXPECT_TRUE(scale.Scaled());
    EXPECT_EQ(scale.Maximum(), 100);
    EXPECT_EQ(scale.PositionOf(50), 5'000);
    EXPECT_EQ(scale.PositionOf(1), 100);
    EXPECT_EQ(scale.ValueOf(199), 1);
    EXPECT_EQ(scale.ValueOf(9'999), 99);
    EXPECT_EQ(scale.StepOf(2'500), 25);
    const BarScale small(80, 100);
    EXPECT_FALSE(small.Scaled());
    EXPECT_EQ(small.ValueOf(37), 37);
    EXPECT_EQ(small.PositionOf(37), 37);
}
