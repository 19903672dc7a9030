#include "GoToLine.h"

#include <gtest/gtest.h>

#include <QString>

TEST(GoToLine, TheTypedNumberGivesALineOrNothing) {
    const struct {
        const char16_t* typed;
        qint64 lines;
        std::optional<qint64> line;
    } cases[] = {
        {u"1", 10, 0},
        {u"7", 10, 6},
        {u"10", 10, 9},
        {u" 3 ", 10, 2},
        {u"007", 10, 6},
        {u"１２", 100, 11},  // full-width, as an input method types them
        {u"11", 10, 9},      // past the end: the last line
        {u"99999999999999999999999", 10, 9},
        {u"5", 0, 0},  // an empty text still has its first line
        {u"", 10, std::nullopt},
        {u"   ", 10, std::nullopt},
        {u"0", 10, std::nullopt},
        {u"-3", 10, std::nullopt},
        {u"+3", 10, std::nullopt},
        {u"3a", 10, std::nullopt},
        {u"1 2", 10, std::nullopt},
        {u"abc", 10, std::nullopt},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        EXPECT_EQ(LineToGoTo(typed, c.lines), c.line) << typed.toStdString();
    }
}
