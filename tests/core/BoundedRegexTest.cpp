/*
 * Tests BoundedRegex with RegexMatch. A table of pattern, options, subject and start offset checks
 * that Find reports Found with the expected span, None, or GaveUp when matching runs past its
 * bound. Further tests cover a pattern that does not compile, a callout that can reject matches,
 * and one compiled expression used on several threads.
 */
#include "BoundedRegex.h"

#include <gtest/gtest.h>

#include <QString>

#include <thread>
#include <vector>

namespace {

// The rows give options in the order {caseless, multiline, Unicode words}. Offsets count the
// QString's UTF-16 units, and start and end are checked only when ended is Found.
struct MatchCase {
    const char* name;
    QString pattern;
    RegexOptions options;
    QString subject;
    qsizetype from;
    MatchEnd ended;
    qsizetype start;
    qsizetype end;
};

class BoundedRegexTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(BoundedRegexTest, MatchesOrGivesUpAtItsBound) {
    const MatchCase& c = GetParam();
    const BoundedRegex regex(c.pattern, c.options);
    ASSERT_TRUE(regex.IsValid());
    RegexMatch match(regex);
    // Starting at -1 means a Find that leaves the outputs unset cannot pass by chance.
    qsizetype start = -1;
    qsizetype end = -1;
    EXPECT_EQ(match.Find(c.subject, c.from, &start, &end), c.ended);
    if (c.ended != MatchEnd::Found) return;
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
}

// Because the last character is 'b', no split of the run can reach $, so "(a+)+$" tries an
// ever-growing number of splits. This is what drives a match to its bound.
const QString kRunAndB = QString(10000, u'a') + u'b';

// Some rows need a trace. PastTheEnd: starting at 4 in a subject of 3 finds nothing, even for an
// empty pattern. AsciiWordsByDefault: \w skips the two CJK characters and the space and finds "ab"
// at 3 to 5. UnicodeWords: it finds the two CJK characters at 0 to 2.
INSTANTIATE_TEST_SUITE_P(
    Bounds, BoundedRegexTest,
    ::testing::Values(MatchCase{"Found", "b+", {}, "abbc", 0, MatchEnd::Found, 1, 3},
                      MatchCase{"FromAnOffset", "a", {}, "aba", 1, MatchEnd::Found, 2, 3},
                      MatchCase{"None", "x", {}, "abc", 0, MatchEnd::None, 0, 0},
                      MatchCase{"PastTheEnd", "", {}, "abc", 4, MatchEnd::None, 0, 0},
                      MatchCase{"EmptySubject", "^$", {}, "", 0, MatchEnd::Found, 0, 0},
                      MatchCase{"Caseless", "ä", {true, false, false}, "xÄ", 0, MatchEnd::Found, 1, 2},
                      MatchCase{"Multiline", "^b$", {false, true, false}, "a\nb\n", 0, MatchEnd::Found, 2, 3},
                      MatchCase{"AsciiWordsByDefault", "\\w+", {}, "日本 ab", 0, MatchEnd::Found, 3, 5},
                      MatchCase{"UnicodeWords", "\\w+", {false, false, true}, "日本 ab", 0, MatchEnd::Found, 0, 2},
                      MatchCase{"NestedQuantifierGivesUp", "(a+)+$", {}, kRunAndB, 0, MatchEnd::GaveUp, 0, 0},
                      MatchCase{"LogLineGivesUp",
                                "(\\w+\\s?)+$",
                                {},
                                "2026-12-17 13:36:53.123 INFO [main] com.example.Service - request handled in 12 ms "
                                "for user alice: ok.",
                                0,
                                MatchEnd::GaveUp,
                                0,
                                0}),
    [](const ::testing::TestParamInfo<MatchCase>& param) { return std::string(param.param.name); });

TEST(BoundedRegex, APatternThatDoesNotCompileSaysWhyAndWhere) {
    const BoundedRegex regex(u"ab(c", {});
    EXPECT_FALSE(regex.IsValid());
    EXPECT_FALSE(regex.Error().isEmpty());
    // The error offset is 4, the end of the pattern, where the unclosed group is found.
    EXPECT_EQ(regex.ErrorOffset(), 4);
    RegexMatch match(regex);
    qsizetype start = 0;
    qsizetype end = 0;
    // An expression that failed to compile finds nothing.
    EXPECT_EQ(match.Find(u"ab(c", 0, &start, &end), MatchEnd::None);
}

// A callout (?C1) asks whether the match may go on; without one it always may.
TEST(BoundedRegex, ACalloutDecidesWhetherTheMatchGoesOn) {
    // With no callout set, the first word "ab" matches and ends at 2.
    const BoundedRegex regex(u"\\w+(?C1)", {});
    RegexMatch match(regex);
    qsizetype start = 0;
    qsizetype end = 0;
    ASSERT_EQ(match.Find(u"ab cd", 0, &start, &end), MatchEnd::Found);
    EXPECT_EQ(end, 2);
    // Only a match that ends at the end of the subject.
    match.SetCallout([](QStringView subject, qsizetype, qsizetype position) { return position == subject.size(); });
    // "ab" ends at 2 and is rejected, so matching goes on until "cd" ends at 5, the subject's
    // size.
    ASSERT_EQ(match.Find(u"ab cd", 0, &start, &end), MatchEnd::Found);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 5);
}

// One compiled expression, matched on several threads at once, each with a match of its own.
TEST(BoundedRegex, CopiesMatchOnSeveralThreadsAtOnce) {
    // On "xb" the 'b' alternative is found; on kRunAndB the first alternative gives up.
    const BoundedRegex regex(u"(a+)+$|b", {});
    std::vector<int> found(4, 0);
    std::vector<int> gaveUp(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < found.size(); ++t) {
        // Each thread captures its own copy of the regex and makes its own RegexMatch. Each thread
        // counts into its own slot, so no counter is written by two threads.
        threads.emplace_back([&, t, copy = regex] {
            RegexMatch match(copy);
            qsizetype start = 0;
            qsizetype end = 0;
            for (int i = 0; i < 20; ++i) {
                found[t] += match.Find(u"xb", 0, &start, &end) == MatchEnd::Found;
                gaveUp[t] += match.Find(kRunAndB, 0, &start, &end) == MatchEnd::GaveUp;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Every one of the 20 rounds, on every thread, must give the same result as a single thread
    // would.
    EXPECT_EQ(found, std::vector<int>(4, 20));
    EXPECT_EQ(gaveUp, std::vector<int>(4, 20));
}

}  // namespace
