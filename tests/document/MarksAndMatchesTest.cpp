#include "MarksAndMatches.h"
#include "TextDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::shared_ptr<DocumentLines> LinesOf(const QByteArray& bytes) {
    return std::make_shared<DocumentLines>(TextDocument::FromBytes(bytes));
}

// The rows of a filter over base: the lines holding needle, or with exclude those without it.
void FillMatches(FilteredLines* matches, const std::shared_ptr<DocumentLines>& base, const QString& needle,
                 bool exclude) {
    matches->Reset(base);
    if (needle.isEmpty()) return;
    for (qint64 line = 0; line < base->LineCount().get(); ++line) {
        if (base->LineText(LineNumber(line)).contains(needle) != exclude)
            matches->Append(LineNumber(line), base->LineUnits(LineNumber(line)));
    }
}

// Every row read back against the base line it should show, offsets as the rows joined by
// two-unit breaks would have them.
void ExpectRows(const MarksAndMatches& rows, const LineSource& base, const std::vector<qint64>& lines) {
    ASSERT_EQ(rows.LineCount().get(), qint64(lines.size()));
    qint64 offset = 0;
    qint64 longest = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const LineNumber row{qint64(k)};
        const LineNumber line(lines[k]);
        const qint64 units = base.LineUnits(line).get();
        longest = std::max(longest, units);
        EXPECT_EQ(rows.FileLine(row), line) << k;
        EXPECT_EQ(rows.LineUnits(row).get(), units) << k;
        EXPECT_EQ(rows.LineCharStart(row).get(), offset) << k;
        EXPECT_EQ(rows.LineOfOffset(CharOffset(offset)), row) << k;
        // The end of the text and both places in the break belong to the row.
        EXPECT_EQ(rows.LineOfOffset(CharOffset(offset + units)), row) << k;
        if (k + 1 < lines.size()) {
            EXPECT_EQ(rows.LineOfOffset(CharOffset(offset + units + 1)), row) << k;
        }
        EXPECT_EQ(rows.LineByteStart(row), base.LineByteStart(line)) << k;
        EXPECT_EQ(rows.LineByteEnd(row), base.LineByteEnd(line)) << k;
        EXPECT_EQ(rows.LineText(row), base.LineText(line)) << k;
        EXPECT_EQ(rows.LineSlice(row, CharOffset(1), CharOffset(3)), base.LineText(line).mid(1, 2)) << k;
        offset += units + 2;
    }
    EXPECT_EQ(rows.TextLength().get(), lines.empty() ? 0 : offset - 2);
    EXPECT_GE(rows.MaxLineUnits().get(), longest);
    // Every line of the base, shown or not, finds the first row at or after it.
    for (qint64 line = 0; line <= base.LineCount().get(); ++line) {
        const auto before = std::lower_bound(lines.begin(), lines.end(), line) - lines.begin();
        EXPECT_EQ(rows.RowOfLine(LineNumber(line)).get(), qint64(before)) << line;
    }
    // The copy another thread reads gives the same lines, and the rows draw from the base's text.
    EXPECT_EQ(rows.Document(), base.Document());
    if (const auto copy = rows.RowsCopy()) {
        ASSERT_EQ(copy->LineCount().get(), qint64(lines.size()));
        for (size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(copy->FileLine(LineNumber(qint64(k))).get(), lines[k]) << k;
    }
}

const QByteArray kLog =
    "start\n"            // 0
    "ERROR disk full\n"  // 1
    "ok\n"               // 2
    "ERROR net down\n"   // 3
    "fine\n"             // 4
    "ERROR again\n"      // 5
    "end";               // 6, the open last line

struct MergeCase {
    const char* name;
    QString needle;
    bool exclude;
    std::vector<qint64> marks;
    qint64 upTo;
    std::vector<qint64> rows;
};

class MarksAndMatchesMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MarksAndMatchesMerge, ShowsTheMatchedAndTheMarkedLinesInLineOrderEachOnce) {
    const MergeCase& c = GetParam();
    const auto base = LinesOf(kLog);
    FilteredLines matches;
    FillMatches(&matches, base, c.needle, c.exclude);
    MarksAndMatches rows;
    rows.Merge(&matches, c.marks, c.upTo, 0);
    ExpectRows(rows, *base, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarksAndMatchesMerge,
    ::testing::Values(MergeCase{"no marks", "ERROR", false, {}, 7, {1, 3, 5}},
                      MergeCase{"marks outside the matches", "ERROR", false, {0, 2, 6}, 7, {0, 1, 2, 3, 5, 6}},
                      MergeCase{"marks on matched lines shown once", "ERROR", false, {1, 5}, 7, {1, 3, 5}},
                      MergeCase{"marks inside and outside", "ERROR", false, {1, 2, 4, 5}, 7, {1, 2, 3, 4, 5}},
                      MergeCase{"marks after every match", "ERROR", false, {6}, 7, {1, 3, 5, 6}},
                      MergeCase{"exclude adds the marked matching lines", "ERROR", true, {0, 3}, 7, {0, 2, 3, 4, 6}},
                      MergeCase{"exclude with marks on kept lines", "ERROR", true, {2, 6}, 7, {0, 2, 4, 6}},
                      MergeCase{"an empty filter shows the marks alone", "", false, {2, 4}, 7, {2, 4}},
                      MergeCase{"no matches, no marks", "WARN", false, {}, 7, {}},
                      MergeCase{"a mark past the end is passed over", "ERROR", false, {0, 7, 99}, 7, {0, 1, 3, 5}},
                      MergeCase{"marks past the lines searched wait", "ERROR", false, {0, 2, 4}, 3, {0, 1, 2, 3, 5}},
                      MergeCase{"a negative mark is passed over", "ERROR", false, {-1, 4}, 7, {1, 3, 4, 5}}),
    [](const auto& param) {
        std::string name = param.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return !std::isalnum(uchar(ch)); }, '_');
        return name;
    });

// Lines of a few characters each, some holding "ERROR", across several of the matches' blocks.
QByteArray ManyLines(int count) {
    QByteArray bytes;
    for (int n = 0; n < count; ++n)
        bytes += (n % 3 == 0 ? QByteArray("ERROR ") : QByteArray()) + QByteArray(n % 5, 'a' + char(n % 26)) + "\n";
    return bytes;
}

// The rows' lines, read one by one.
std::vector<qint64> LinesShown(const MarksAndMatches& rows) {
    std::vector<qint64> lines;
    for (qint64 row = 0; row < rows.LineCount().get(); ++row) lines.push_back(rows.FileLine(LineNumber(row)).get());
    return lines;
}

TEST(MarksAndMatchesTest, ManyRowsAndMarksAcrossBlocksReadBackAsTheirLines) {
    const auto base = LinesOf(ManyLines(1000));
    FilteredLines matches;
    FillMatches(&matches, base, "ERROR", false);
    std::vector<qint64> marks;
    for (qint64 line = 1; line < 1000; line += 37) marks.push_back(line);
    MarksAndMatches rows;
    rows.Merge(&matches, marks, 1000, 0);
    std::vector<qint64> expected;
    for (qint64 line = 0; line < 1000; ++line)
        if (line % 3 == 0 || std::binary_search(marks.begin(), marks.end(), line)) expected.push_back(line);
    ExpectRows(rows, *base, expected);
}

// Each merge reports the first row that may differ: every row before it reads as it did.
TEST(MarksAndMatchesTest, AMergeReportsTheFirstRowThatChanged) {
    const auto base = LinesOf(ManyLines(400));
    FilteredLines matches;
    matches.Reset(base);
    MarksAndMatches rows;
    std::vector<qint64> marks{10, 200, 301};
    std::vector<qint64> before = LinesShown(rows);
    auto expectKept = [&](qint64 firstChanged, const char* step) {
        const std::vector<qint64> now = LinesShown(rows);
        size_t same = 0;
        while (same < before.size() && same < now.size() && before[same] == now[same]) ++same;
        EXPECT_LE(firstChanged, qint64(same)) << step;
        // Not so early that a repaint of everything is asked for each change.
        EXPECT_GE(firstChanged, qint64(std::min(same, now.size())) - 1) << step;
        before = now;
    };
    // A search from the start, rows arriving in three batches.
    expectKept(rows.Merge(&matches, marks, 0, 0), "start");
    qint64 searched = 0;
    for (qint64 upTo : {150, 310, 400}) {
        const qint64 firstRow = matches.LineCount().get();
        for (qint64 line = searched; line < upTo; ++line)
            if (line % 3 == 0) matches.Append(LineNumber(line), base->LineUnits(LineNumber(line)));
        searched = upTo;
        expectKept(rows.Merge(&matches, marks, searched, firstRow), "batch");
    }
    // A mark set, one cleared, one set on a matched line.
    marks = {10, 120, 200, 301};
    expectKept(rows.Merge(&matches, marks, searched, matches.LineCount().get()), "set");
    marks = {10, 120, 301};
    expectKept(rows.Merge(&matches, marks, searched, matches.LineCount().get()), "cleared");
    marks = {10, 120, 300, 301};
    expectKept(rows.Merge(&matches, marks, searched, matches.LineCount().get()), "on a match");
    // The last rows dropped and searched again, as after an append.
    const qint64 dropRow = matches.RowOfLine(LineNumber(290)).get();
    matches.DropFrom(LineNumber(290));
    expectKept(rows.Merge(&matches, marks, 290, dropRow), "dropped");
    EXPECT_EQ(LinesShown(rows).back(), 288);
}

TEST(MarksAndMatchesTest, ARevisionOfItsOwnChangesWithTheMarksAndTheMatches) {
    const auto base = LinesOf(kLog);
    FilteredLines matches;
    FillMatches(&matches, base, "ERROR", false);
    MarksAndMatches rows;
    std::vector<quint64> seen{rows.Revision()};
    rows.Merge(&matches, {}, 7, 0);
    seen.push_back(rows.Revision());
    rows.Merge(&matches, {2}, 7, 3);
    seen.push_back(rows.Revision());
    matches.DropFrom(LineNumber(5));
    seen.push_back(rows.Revision());
    FilteredLines other;
    rows.Merge(&other, {2}, 7, 0);
    seen.push_back(rows.Revision());
    for (size_t k = 1; k < seen.size(); ++k) EXPECT_GT(seen[k], seen[k - 1]) << k;
    // Over no base, marks have no lines to show.
    EXPECT_EQ(rows.LineCount().get(), 0);
    EXPECT_EQ(rows.TextLength().get(), 0);
}

TEST(MarksAndMatchesTest, LongLinesAreTheRowsOfTheBasesLongLinesMarkedOrMatched) {
    const QByteArray longText(3 * TextPieceUnits + 5, 'x');
    // Lines 1 and 3 are long; line 3 matches, line 1 is marked.
    const auto base = LinesOf("short\n" + longText + "\nERROR\nERROR " + longText + "\nERROR end\nlast\n");
    ASSERT_EQ(base->LongLines().size(), 2u);
    FilteredLines matches;
    FillMatches(&matches, base, "ERROR", false);
    MarksAndMatches rows;
    rows.Merge(&matches, {0, 1, 5}, 7, 0);
    ASSERT_EQ(LinesShown(rows), (std::vector<qint64>{0, 1, 2, 3, 4, 5}));
    const std::vector<LongLine>& longLines = rows.LongLines();
    ASSERT_EQ(longLines.size(), 2u);
    EXPECT_EQ(longLines[0].line, 1);
    EXPECT_EQ(longLines[0].extraBefore, 0);
    EXPECT_EQ(longLines[0].extra, base->LongLines()[0].extra);
    EXPECT_EQ(longLines[1].line, 3);
    EXPECT_EQ(longLines[1].extraBefore, base->LongLines()[0].extra);
    EXPECT_EQ(longLines[1].extra, base->LongLines()[1].extra);
    EXPECT_EQ(rows.MaxLineUnits(), base->LineUnits(LineNumber(3)));
    // The marked long line unmarked: the matched one alone.
    rows.Merge(&matches, {0}, 7, matches.LineCount().get());
    ASSERT_EQ(rows.LongLines().size(), 1u);
    EXPECT_EQ(rows.LongLines()[0].line, 2);
    EXPECT_EQ(rows.LongLines()[0].extraBefore, 0);
}

}  // namespace
