/*
 * Checks that Bookmarks keeps a sorted set of marked lines, steps to the next and previous mark
 * with wrap-around, and drops lines outside the text on Assign. It also checks that marks follow
 * their lines when a rewrite is compared with CompareRewrite, and where RewriteMap places deleted
 * lines. Each rewrite case writes a file, loads it, rewrites it and reloads it against the first
 * load.
 */
#include "Bookmarks.h"
#include "DocumentReader.h"
#include "RewriteMap.h"
#include "TextDocument.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vector>

namespace {

QByteArray Lines(int from, int to, const char* word = "line") {
    QByteArray bytes;
    for (int i = from; i < to; ++i) bytes += word + QByteArray(" ") + QByteArray::number(i) + "\n";
    return bytes;
}

}  // namespace

TEST(BookmarksTest, ToggleMarksAndUnmarksAndNextAndPreviousGoRound) {
    Bookmarks marks;
    EXPECT_EQ(marks.Next(3), -1);
    EXPECT_EQ(marks.Previous(3), -1);
    EXPECT_TRUE(marks.Toggle(7));
    EXPECT_TRUE(marks.Toggle(2));
    EXPECT_TRUE(marks.Toggle(12));
    // Toggling a marked line unmarks it and returns false; the next toggle marks it again.
    EXPECT_FALSE(marks.Toggle(7));
    EXPECT_TRUE(marks.Toggle(7));
    // Lines comes back sorted, whatever order the toggles came in.
    EXPECT_EQ(marks.Lines(), (std::vector<qint64>{2, 7, 12}));
    struct Step {
        qint64 from;
        qint64 next;
        qint64 previous;
    };
    // Next gives the first mark strictly after from and Previous the last strictly before, each
    // wrapping round: from 12, Next wraps to 2 and Previous is 7; from 0, Previous wraps to 12.
    const Step steps[] = {{0, 2, 12}, {2, 7, 12}, {5, 7, 2}, {7, 12, 2}, {12, 2, 7}, {40, 2, 12}};
    for (const Step& s : steps) {
        EXPECT_EQ(marks.Next(s.from), s.next) << s.from;
        EXPECT_EQ(marks.Previous(s.from), s.previous) << s.from;
    }
    // One mark: both ways lead to it, from it too.
    Bookmarks one;
    one.Toggle(4);
    EXPECT_EQ(one.Next(4), 4);
    EXPECT_EQ(one.Previous(4), 4);
}

TEST(BookmarksTest, AssignKeepsOnlyLinesOfTheText) {
    Bookmarks marks;
    // With 10 lines, -1 and 20 fall outside [0, 10) and are dropped, and the two 3s become one
    // mark.
    marks.Assign({9, 3, 3, -1, 20, 0}, 10);
    EXPECT_EQ(marks.Lines(), (std::vector<qint64>{0, 3, 9}));
}

// Marks follow their lines through a rewrite as the change marks do: the same compare serves both.
TEST(BookmarksTest, MarksFollowTheirLinesThroughRewritesAndAppends) {
    struct Case {
        const char* name;
        QByteArray rewrite;
        std::vector<qint64> marks;  // after it; before it, lines 5, 50 and 95 of 0..99
    };
    const Case cases[] = {
        {"an append", Lines(0, 100) + Lines(100, 110), {5, 50, 95}},
        {"the same bytes", Lines(0, 100), {5, 50, 95}},
        {"lines inserted above two", Lines(0, 10) + Lines(0, 3, "new") + Lines(10, 100), {5, 53, 98}},
        {"lines deleted above two", Lines(0, 20) + Lines(30, 100), {5, 40, 85}},
        {"a marked line changed", Lines(0, 50) + "changed\n" + Lines(51, 100), {5, 95}},
        {"a marked line deleted", Lines(0, 95) + Lines(96, 100), {5, 50}},
        {"the start cut off", Lines(40, 100), {10, 55}},
        {"the end cut off", Lines(0, 60), {5, 50}},
        {"everything new", Lines(0, 100, "word"), {}},
        {"emptied", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = WriteTestFile(folder, "watched.log", Lines(0, 100));
        const std::shared_ptr<TextDocument> before = LoadDocumentFileNow(path, nullptr).document;
        Bookmarks marks;
        marks.Assign({5, 50, 95}, before->LineCount());
        WriteTestFile(folder, "watched.log", c.rewrite);
        const DocumentRead read = LoadDocumentFileNow(path, before);
        ASSERT_NE(read.kind, LoadKind::Failed);
        // Only a Replaced load remaps the marks; any other kind of load leaves them as assigned.
        if (read.kind == LoadKind::Replaced) marks.Rewritten(CompareRewrite(*before, *read.document));
        EXPECT_EQ(marks.Lines(), c.marks);
    }
}

TEST(RewriteMapTest, PlacesWhereMoreLinesWentThanCame) {
    struct Case {
        const char* name;
        QByteArray rewrite;
        std::vector<qint64> deletions;
    };
    // Before each rewrite: lines 0..19.
    const Case cases[] = {
        {"at the start", Lines(3, 20), {0}},
        {"in the middle", Lines(0, 8) + Lines(10, 20), {8}},
        {"at the end", Lines(0, 15), {15}},
        {"two places", Lines(0, 4) + Lines(5, 12) + Lines(14, 20), {4, 11}},
        {"three replaced by one", Lines(0, 8) + "one\n" + Lines(11, 20), {9}},
        {"one replaced by one", Lines(0, 8) + "one\n" + Lines(9, 20), {}},
        {"lines inserted", Lines(0, 8) + "new\n" + Lines(8, 20), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = TextDocument::FromBytes(Lines(0, 20));
        const auto after = TextDocument::FromBytes(c.rewrite);
        EXPECT_EQ(CompareRewrite(*before, *after).Deletions(), c.deletions);
    }
}
