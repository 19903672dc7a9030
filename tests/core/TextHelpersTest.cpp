/*
 * Checks zero padding, quoting, file name parts, integers as booleans, and when the error box adds
 * a full stop.
 */
#include "TextHelpers.h"
#include "Errors.h"

#include <gtest/gtest.h>

// Pads to at least the width and never truncates, so 123 stays three digits.
TEST(TextHelpers, ZeroPad) {
    EXPECT_EQ(ZeroPad(0, 2), "00");
    EXPECT_EQ(ZeroPad(9, 2), "09");
    EXPECT_EQ(ZeroPad(10, 2), "10");
    EXPECT_EQ(ZeroPad(123, 2), "123");
}

TEST(TextHelpers, DequoteAndQuote) {
    struct Case {
        QString in, dequoted, quoted;
    };
    const Case cases[] = {
        {"", "", "\"\""},
        {"\"", "\"", "\"\"\""},
        {"\"\"", "", "\"\""},
        {"\"a b\"", "a b", "\"a b\""},
        {"\"\"x\"\"", "x", "\"x\""},
        {" /x/e ", " /x/e ", "\" /x/e \""},
        {"\"a", "\"a", "\"\"a\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dequote(c.in), c.dequoted) << c.in.toStdString();
        EXPECT_EQ(Quote(c.in), c.quoted) << c.in.toStdString();
    }
}

// FolderPart keeps the trailing slash and is empty for a bare name.
TEST(TextHelpers, FileLabelAndParts) {
    EXPECT_EQ(FileLabel(""), "");
    EXPECT_EQ(FileLabel("/x/a.txt"), "a.txt : /x/a.txt");
    EXPECT_EQ(FileNamePart("/x/a.txt"), "a.txt");
    EXPECT_EQ(FolderPart("/x/a.txt"), "/x/");
    EXPECT_EQ(FolderPart("a.txt"), "");
}

TEST(TextHelpers, BooleanAsInteger) {
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
    EXPECT_TRUE(IntToBool(2));
    EXPECT_TRUE(IntToBool(-1));
    EXPECT_FALSE(IntToBool(0));
}

// A stop is added only when the last character's code is above '.' (0x2E). '?' is 0x3F and gains
// one, '-' is 0x2D and does not, and a text ending in '.' is left alone.
TEST(CentralHandler, FullStopOnlyAfterCharactersAboveDot) {
    struct Case {
        QString message, shown;
    };
    const Case cases[] = {
        {"日付に変換できない値が渡されました", "日付に変換できない値が渡されました."},
        {"ends with a dot.", "ends with a dot."},
        {"path /x/a", "path /x/a."},
        {"count 5", "count 5."},
        {"question?", "question?."},
        {"dash -", "dash -"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message.toStdString();
}
