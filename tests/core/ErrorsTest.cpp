/*
 * Checks ErrorBoxText: a full stop is added after a last character above '.', such as '5', '?' or
 * 'a', but not after '.' or '-' (below it), and not to an empty message.
 */
#include "Errors.h"

#include <gtest/gtest.h>

TEST(Errors, FullStopOnlyAfterCharactersAboveDot) {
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
