#include "ChangeMarks.h"
#include "LineDiff.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

QByteArray Lines(int from, int to, const char* word = "line") {
    QByteArray bytes;
    for (int i = from; i < to; ++i) bytes += word + QByteArray(" ") + QByteArray::number(i) + "\n";
    return bytes;
}

QByteArray Put(QByteArray bytes, qint64 at, char byte) {
    bytes[at] = byte;
    return bytes;
}

std::vector<qint64> Marked(const ChangeMarks& marks) {
    std::vector<qint64> lines;
    for (const LineRun& run : marks.Runs())
        for (qint64 line = run.first; line < run.last; ++line) lines.push_back(line);
    return lines;
}

// The watched file and the marks, loaded as the window loads them.
class ChangeMarksTest : public ::testing::Test {
protected:
    void Load(const QByteArray& bytes) {
        path = WriteTestFile(folder, "watched.log", bytes);
        const std::shared_ptr<TextDocument> before = document;
        DocumentRead read = LoadDocumentFileNow(path, before, options);
        ASSERT_NE(read.kind, LoadKind::Failed) << read.error.toStdString();
        document = read.document;
        if (!before) {
            marks.Reset(*document);
        } else {
            marks.Loaded(read.kind, read.kind == LoadKind::Replaced ? before.get() : nullptr, *document);
        }
    }

    QTemporaryDir folder;
    QString path;
    DocumentReadOptions options;
    std::shared_ptr<TextDocument> document;
    ChangeMarks marks;
};

}  // namespace

TEST_F(ChangeMarksTest, AppendsAccumulateUntilSeen) {
    Load("a\nb\n");
    EXPECT_TRUE(marks.Runs().empty());
    Load("a\nb\nc\n");
    Load("a\nb\nc\nd\ne");
    EXPECT_EQ(Marked(marks), (std::vector<qint64>{2, 3, 4}));
    EXPECT_EQ(marks.MarkedLines(), 3);
    EXPECT_EQ(marks.FirstAdded(), 2);
    // The open last line extended by the next append is marked again; it was already.
    marks.Seen(*document);
    EXPECT_TRUE(marks.Runs().empty());
    EXPECT_EQ(marks.FirstAdded(), -1);
    Load("a\nb\nc\nd\nef\ng\n");
    EXPECT_EQ(Marked(marks), (std::vector<qint64>{4, 5}));
    // The divider goes above the first line that came after what was seen ("e" was seen).
    EXPECT_EQ(marks.FirstAdded(), 5);
}

TEST_F(ChangeMarksTest, RewritesMarkWhatTheDiffDoesNotKeep) {
    struct Case {
        const char* name;
        QByteArray rewrite;
        std::vector<qint64> marked;
    };
    // Before each rewrite: lines 0..99, then 100..102 appended (and marked).
    const Case cases[] = {
        {"one line changed", Lines(0, 50) + "changed\n" + Lines(51, 103), {50, 100, 101, 102}},
        {"a line inserted", Lines(0, 10) + "new\n" + Lines(10, 103), {10, 101, 102, 103}},
        {"lines deleted", Lines(0, 10) + Lines(20, 103), {90, 91, 92}},
        {"the marked lines changed", Lines(0, 100) + Lines(100, 103, "other"), {100, 101, 102}},
        {"the marked lines dropped", Lines(0, 100), {}},
        {"same size, same length lines changed",
         Lines(0, 40) + Lines(40, 42, "LINE") + Lines(42, 103),
         {40, 41, 100, 101, 102}},
        {"everything new", Lines(0, 103, "word"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document.reset();
        Load(Lines(0, 100));
        Load(Lines(0, 103));
        Load(c.rewrite);
        std::vector<qint64> expected = c.marked;
        if (QByteArray(c.name) == "everything new")
            for (qint64 line = 0; line < 103; ++line) expected.push_back(line);
        EXPECT_EQ(Marked(marks), expected);
        EXPECT_EQ(marks.MarkedLines(), qint64(expected.size()));
    }
}

// Past the stored hashes a rewrite is compared a block at a time: lines in the blocks it left
// alone, where they were or moved by the change in size, keep their marks; the lines of the
// blocks it touched are marked.
TEST_F(ChangeMarksTest, PastTheHashesRewritesMarkTheBlocksTheyTouched) {
    // A budget that hashes 9216 lines, for a file of 30,000 lines of 11 bytes in six blocks.
    options.limit = 65536;
    const qint64 hashed = options.limit / 8 + 1024;
    const QByteArray before = Lines(10000, 40000);
    const QByteArray appended = Lines(40000, 40003);
    const qint64 changedAt = 11 * 20000 + 2;  // in line 20,000, in the fourth block
    const qint64 block = changedAt / kFingerprintBlock;
    struct Case {
        const char* name;
        QByteArray rewrite;
        qint64 shift;  // lines after the change moved by so many lines
    };
    QByteArray inserted = before;
    inserted.insert(11 * 20000, "new\n");
    QByteArray removed = before;
    removed.remove(11 * 20000, 22);
    const Case cases[] = {
        {"a line changed past the hashes", Put(before, changedAt, 'X') + appended, 0},
        {"a line inserted past the hashes", inserted + appended, 1},
        {"two lines removed past the hashes", removed + appended, -2},
        {"a line changed in the hashed lines", Put(before, 11 * 100 + 2, 'X') + appended, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document.reset();
        Load(before);
        ASSERT_EQ(document->HashedLines(), hashed);
        Load(before + appended);
        Load(c.rewrite);
        std::vector<qint64> expected;
        if (QByteArray(c.name).contains("hashed lines")) {
            expected = {100};
        } else {
            // The new lines that hold bytes of the old block.
            const qint64 bytesMoved = c.rewrite.size() - before.size() - appended.size();
            const qint64 first = document->LineOfByte(block * kFingerprintBlock);
            const qint64 last = document->LineOfByte((block + 1) * kFingerprintBlock - 1 + bytesMoved);
            for (qint64 line = first; line <= last; ++line) expected.push_back(line);
        }
        // The appended lines were marked, and keep their marks where they went.
        for (qint64 line = 30000; line < 30003; ++line) expected.push_back(line + c.shift);
        EXPECT_EQ(Marked(marks), expected);
    }
}

TEST_F(ChangeMarksTest, MovesBetweenRuns) {
    Load(Lines(0, 30));
    Load(Lines(0, 5) + "x\ny\n" + Lines(7, 20) + "z\n" + Lines(21, 30) + "end\n");
    ASSERT_EQ(Marked(marks), (std::vector<qint64>{5, 6, 20, 30}));
    struct Step {
        qint64 from;
        qint64 next;
        qint64 previous;
    };
    const Step steps[] = {{0, 5, -1}, {5, 20, -1}, {6, 20, 5}, {20, 30, 5}, {30, -1, 20}, {31, -1, 30}};
    for (const Step& step : steps) {
        EXPECT_EQ(marks.NextRun(step.from), step.next) << step.from;
        EXPECT_EQ(marks.PreviousRun(step.from), step.previous) << step.from;
    }
}

TEST(LineHashesTest, TheSameWhateverHowTheBytesArrived) {
    // A line longer than a read chunk crosses several scan windows.
    const QByteArray longLine = QByteArray(3 << 20, 'x') + "\n";
    struct Case {
        const char* name;
        QByteArray first;
        QByteArray rest;
    };
    const Case cases[] = {
        {"appended mid-line", "alpha\nbe", "ta\ngamma\n"},
        {"cr lf split", "alpha\r", "\nbeta\r\n"},
        {"long line appended to", "a\n" + longLine.left(100), longLine.mid(100) + "b\n"},
        {"long line whole", "ab\n", longLine + "b\n"},
        {"utf-16",
         QByteArray("\xFF\xFE"
                    "a\0\n\0b\0",
                    8),
         QByteArray("c\0\n\0", 4)},
        {"cp932", "\x93\xFA\x96\x7B\n\x8C", "\xEA\n"},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteTestFile(folder, "grown.txt", c.first);
        std::shared_ptr<TextDocument> grown = LoadDocumentFileNow(path, nullptr).document;
        WriteTestFile(folder, "grown.txt", c.first + c.rest);
        ASSERT_EQ(LoadDocumentFileNow(path, grown).kind, LoadKind::Appended);
        const std::shared_ptr<TextDocument> whole = TextDocument::FromBytes(c.first + c.rest);
        ASSERT_EQ(grown->LineCount(), whole->LineCount());
        ASSERT_EQ(grown->HashedLines(), whole->LineCount() - 1);
        for (qint64 line = 0; line < whole->LineCount(); ++line) {
            EXPECT_EQ(grown->LineHash(line), whole->LineHash(line)) << line;
            const QByteArray text =
                (c.first + c.rest)
                    .mid(whole->LineByteStart(line), whole->LineByteEnd(line) - whole->LineByteStart(line));
            EXPECT_EQ(whole->LineHash(line), LineHashOf(text.constData(), text.size())) << line;
        }
    }
}

TEST(LineDiffTest, KeepsTheLongestCommonLines) {
    using Pairs = std::vector<std::pair<qint64, qint64>>;
    struct Case {
        std::vector<quint64> before;
        std::vector<quint64> after;
        qint64 cap;
        std::optional<Pairs> kept;
    };
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, 10, Pairs{{0, 0}, {1, 1}, {2, 2}}},
        {{1, 2, 3}, {1, 9, 3}, 10, Pairs{{0, 0}, {2, 2}}},
        {{1, 2, 3}, {1, 7, 2, 3}, 10, Pairs{{0, 0}, {1, 2}, {2, 3}}},
        {{1, 2, 3, 4}, {1, 4}, 10, Pairs{{0, 0}, {3, 1}}},
        {{}, {5, 6}, 10, Pairs{}},
        {{1, 2, 3}, {4, 5, 6}, 10, Pairs{}},
        {{1, 2, 3}, {4, 5, 6}, 5, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CommonLines(c.before, c.after, c.cap), c.kept);
}

// A rewrite that deletes lines records where, as the line now below the place; deletions follow
// their places through later rewrites and are gone when the user has seen the text.
TEST_F(ChangeMarksTest, RewritesRecordWhereLinesWereDeleted) {
    struct Case {
        const char* name;
        QByteArray rewrite;
        std::vector<qint64> deletions;
    };
    // Before each rewrite: lines 0..29.
    const Case cases[] = {
        {"at the start", Lines(2, 30), {0}}, {"in the middle", Lines(0, 12) + Lines(15, 30), {12}},
        {"at the end", Lines(0, 25), {25}},  {"all of them", "", {0}},
        {"an append", Lines(0, 32), {}},     {"a line changed", Lines(0, 12) + "changed\n" + Lines(13, 30), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document.reset();
        Load(Lines(0, 30));
        Load(c.rewrite);
        EXPECT_EQ(marks.Deletions(), c.deletions);
    }
    document.reset();
    Load(Lines(0, 30));
    Load(Lines(0, 12) + Lines(15, 30));
    // Lines inserted above the place move it down; an append leaves it.
    Load(Lines(0, 3) + "new\nnew\n" + Lines(3, 12) + Lines(15, 30));
    EXPECT_EQ(marks.Deletions(), (std::vector<qint64>{14}));
    Load(Lines(0, 3) + "new\nnew\n" + Lines(3, 12) + Lines(15, 31));
    EXPECT_EQ(marks.Deletions(), (std::vector<qint64>{14}));
    marks.Seen(*document);
    EXPECT_TRUE(marks.Deletions().empty());
}
