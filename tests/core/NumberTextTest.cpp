/*
 * Checks that ZeroPad pads to at least the given width and never cuts digits, and that IntToBool
 * treats any nonzero as true.
 */
#include "NumberText.h"

#include <gtest/gtest.h>

TEST(NumberText, ZeroPad) {
    EXPECT_EQ(ZeroPad(0, 2), "00");
    EXPECT_EQ(ZeroPad(9, 2), "09");
    EXPECT_EQ(ZeroPad(10, 2), "10");
    EXPECT_EQ(ZeroPad(123, 2), "123");
}

TEST(NumberText, BooleanAsInteger) {
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
    EXPECT_TRUE(IntToBool(2));
    EXPECT_TRUE(IntToBool(-1));
    EXPECT_FALSE(IntToBool(0));
}
