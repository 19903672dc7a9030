/*
 * Checks Dequote and Quote against one table. Dequote strips enclosing quote pairs but keeps a
 * lone or unmatched quote, and Quote wraps Dequote's result in one pair.
 */
#include "Quoting.h"

#include <gtest/gtest.h>

TEST(Quoting, DequoteAndQuote) {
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
