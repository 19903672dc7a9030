/*
 * Checks FilteredLines, a view that shows a chosen subset of a base LineSource's lines as
 * consecutive rows. Each test points it at a base with Reset, then adds rows in rising line order
 * with Append, giving each row's line number and unit count. It then reads every row back through
 * the LineSource calls. Rows read as if joined by two-unit breaks, so all offsets come from the
 * units given to Append. DropFrom cuts rows off the end, Rebase swaps the base, and Revision must
 * rise with each change. CountedLines gives a base of billions of synthetic lines, so number and
 * memory limits can be checked without any real text.
 */
#include "FilteredLines.h"
#include "TextDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Lines of made-up lengths, as many as asked: a base of billions of lines that costs nothing.
class CountedLines final : public LineSource {
public:
    explicit CountedLines(qint64 lines) : lines_(lines) {}
    static qint64 UnitsOf(qint64 line) { return line % 7; }

    LineNumber LineCount() const override { return LineNumber(lines_); }
    LineNumber FileLine(LineNumber row) const override { return row; }
    ByteOffset LineByteStart(LineNumber row) const override { return ByteOffset(row.get() * 10); }
    ByteOffset LineByteEnd(LineNumber row) const override { return ByteOffset(row.get() * 10 + UnitsOf(row.get())); }
    CharOffset LineUnits(LineNumber row) const override { return CharOffset(UnitsOf(row.get())); }
    CharOffset LineCharStart(LineNumber) const override { return CharOffset(0); }
    CharOffset TextLength() const override { return CharOffset(0); }
    LineNumber LineOfOffset(CharOffset) const override { return LineNumber(0); }
    // The text is UnitsOf copies of 'x', so its length always agrees with LineUnits.
    QString LineText(LineNumber row) const override { return QString(UnitsOf(row.get()), QLatin1Char('x')); }
    QString LineSlice(LineNumber row, CharOffset left, CharOffset right) const override {
        return LineText(row).mid(left.get(), right.get() - left.get());
    }
    CharOffset MaxLineUnits() const override { return CharOffset(6); }
    const std::vector<LongLine>& LongLines() const override { return none_; }
    quint64 Revision() const override { return 0; }

private:
    qint64 lines_;
    std::vector<LongLine> none_;
};

// Shared, so one base can back several FilteredLines in turn, as the drop test does.
std::shared_ptr<DocumentLines> LinesOf(const QByteArray& bytes) {
    return std::make_shared<DocumentLines>(TextDocument::FromBytes(bytes));
}

void AppendLines(FilteredLines* rows, const std::vector<qint64>& lines) {
    // Each row is given the base's own unit count, and the view builds its offsets from these
    // counts.
    for (qint64 line : lines) rows->Append(LineNumber(line), rows->Base()->LineUnits(LineNumber(line)));
}

// Every row of rows read back against the base lines it was given, offsets as the rows joined
// by two-unit breaks would have them.
void ExpectRows(const FilteredLines& rows, const std::vector<qint64>& lines) {
    ASSERT_EQ(rows.LineCount().get(), qint64(lines.size()));
    const LineSource& base = *rows.Base();
    // The expected start of row k is the units of the earlier rows plus two per break; rows of 3
    // and 1 units start at 0 and 5.
    qint64 offset = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const LineNumber row{qint64(k)};
        const LineNumber line(lines[k]);
        EXPECT_EQ(rows.FileLine(row), line) << k;
        // RowOfLine of a line that is shown must give back that line's own row.
        EXPECT_EQ(rows.RowOfLine(line), row) << k;
        EXPECT_EQ(rows.LineUnits(row), base.LineUnits(line)) << k;
        EXPECT_EQ(rows.LineCharStart(row).get(), offset) << k;
        EXPECT_EQ(rows.LineOfOffset(CharOffset(offset)), row) << k;
        const qint64 units = base.LineUnits(line).get();
        // The end of the text and both places in the break belong to the row.
        EXPECT_EQ(rows.LineOfOffset(CharOffset(offset + units)), row) << k;
        if (k + 1 < lines.size()) {
            // The second place in the break exists only when another row follows; the last row has
            // no break after it.
            EXPECT_EQ(rows.LineOfOffset(CharOffset(offset + units + 1)), row) << k;
        }
        EXPECT_EQ(rows.LineByteStart(row), base.LineByteStart(line)) << k;
        EXPECT_EQ(rows.LineByteEnd(row), base.LineByteEnd(line)) << k;
        EXPECT_EQ(rows.LineText(row), base.LineText(line)) << k;
        offset += units + 2;
    }
    // No break follows the last row, so the final 2 is taken off: rows of 3 and 1 units give 3 + 2
    // + 1 = 6.
    EXPECT_EQ(rows.TextLength().get(), lines.empty() ? 0 : offset - 2);
}

struct RowsCase {
    const char* name;
    QByteArray bytes;
    std::vector<qint64> lines;
};

class FilteredRowsTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(FilteredRowsTest, RowsReadAsTheLinesTheyShow) {
    const RowsCase& c = GetParam();
    FilteredLines rows;
    rows.Reset(LinesOf(c.bytes));
    AppendLines(&rows, c.lines);
    ExpectRows(rows, c.lines);
}

QByteArray ManyLines(int count) {
    QByteArray bytes;
    for (int n = 0; n < count; ++n) bytes += QByteArray(n % 5, 'a' + char(n % 26)) + (n % 3 ? "\n" : "\r\n");
    return bytes;
}

std::vector<qint64> EveryNth(qint64 count, qint64 step, qint64 from = 0) {
    std::vector<qint64> lines;
    // Counts up from from in steps of step while below count: (1000, 3, 1) gives 1, 4, ..., 997.
    for (qint64 line = from; line < count; line += step) lines.push_back(line);
    return lines;
}

INSTANTIATE_TEST_SUITE_P(Cases, FilteredRowsTest,
                         ::testing::Values(RowsCase{"none", "a\nb\n", {}}, RowsCase{"first", "abc\r\nd\r\n", {0}},
                                           RowsCase{"mixed breaks", "a\r\nbb\nccc\rdddd\n", {1, 2}},
                                           RowsCase{"the open last line", "a\nbb\nccc", {0, 2}},
                                           RowsCase{"japanese", "一\n二三\n四五六\n", {0, 2}},
                                           RowsCase{"across blocks", ManyLines(1000), EveryNth(1000, 3, 1)},
                                           RowsCase{"every line", ManyLines(300), EveryNth(300, 1)},
                                           RowsCase{"far apart", ManyLines(100000), EveryNth(100000, 9973)}),
                         [](const auto& param) {
                             std::string name = param.param.name;
                             // Spaces become underscores, because gtest parameter names may hold
                             // only letters, digits and underscores.
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(FilteredLinesTest, DropsRowsFromALineAndTakesNewOnes) {
    const auto base = LinesOf(ManyLines(2000));
    const std::vector<qint64> all = EveryNth(2000, 7);
    // Lines at a block's first row, in a block, between rows, before every row, past every row.
    for (qint64 from : {all[64], all[64] + 1, all[100], qint64(0), qint64(1), all.back(), qint64(5000)}) {
        FilteredLines rows;
        rows.Reset(base);
        AppendLines(&rows, all);
        const quint64 revision = rows.Revision();
        rows.DropFrom(LineNumber(from));
        std::vector<qint64> kept;
        for (qint64 line : all)
            if (line < from) kept.push_back(line);
        ExpectRows(rows, kept);
        // A drop past every row changes nothing.
        EXPECT_EQ(rows.Revision() != revision, kept.size() < all.size()) << from;
        // Rows added after a drop go on from the last one kept.
        std::vector<qint64> more = kept;
        // New lines start no lower than from and above the last kept row, which keeps Append's
        // line order rising.
        for (qint64 line = std::max<qint64>(from, kept.empty() ? 0 : kept.back() + 1); line < 2000; line += 11)
            more.push_back(line);
        // Only the lines past the kept ones are appended, because the kept rows are still in
        // place.
        AppendLines(&rows, std::vector<qint64>(more.begin() + qint64(kept.size()), more.end()));
        ExpectRows(rows, more);
    }
}

TEST(FilteredLinesTest, ARevisionOfItsOwnChangesWithEveryChange) {
    FilteredLines rows;
    std::vector<quint64> seen{rows.Revision()};
    const auto base = LinesOf("a\nb\nc\n");
    rows.Reset(base);
    seen.push_back(rows.Revision());
    rows.Append(LineNumber(1), CharOffset(1));
    seen.push_back(rows.Revision());
    rows.Rebase(LinesOf("a\nb\nc\nd\n"));
    seen.push_back(rows.Revision());
    rows.DropFrom(LineNumber(0));
    seen.push_back(rows.Revision());
    rows.Reset(LinesOf("other\n"));
    seen.push_back(rows.Revision());
    // The first value is read before any base is set. Reset, Append, Rebase, DropFrom (which drops
    // the one row) and a second Reset must each raise it strictly.
    for (size_t k = 1; k < seen.size(); ++k) EXPECT_GT(seen[k], seen[k - 1]) << k;
}

TEST(FilteredLinesTest, NoRowsReadAsAnEmptyText) {
    FilteredLines rows;
    rows.Reset(LinesOf("no match here\nnor here\n"));
    EXPECT_EQ(rows.LineCount().get(), 0);
    EXPECT_EQ(rows.TextLength().get(), 0);
    // With no rows, any line maps to row 0, and any offset maps to row 0 of an empty text.
    EXPECT_EQ(rows.RowOfLine(LineNumber(0)).get(), 0);
    EXPECT_EQ(rows.LineOfOffset(CharOffset(5)).get(), 0);
    EXPECT_TRUE(rows.LongLines().empty());
    rows.DropFrom(LineNumber(0));
    EXPECT_EQ(rows.LineCount().get(), 0);
}

TEST(FilteredLinesTest, LinesPastTwoToTheThirtyFirstKeepTheirNumbersAndOffsets) {
    // 5 × 2^30 lines reaches past 2^32, so a line number kept in 32 bits would wrap.
    const qint64 lines = qint64(5) << 30;
    const auto base = std::make_shared<CountedLines>(lines);
    FilteredLines rows;
    rows.Reset(base);
    std::vector<qint64> chosen;
    for (qint64 line = 0; line < lines; line += 99991) chosen.push_back(line);
    // Rows on both sides of 2^31 and 2^32 lines.
    for (qint64 line : {(qint64(1) << 31) - 1, qint64(1) << 31, (qint64(1) << 32) + 3, lines - 1})
        chosen.push_back(line);
    std::sort(chosen.begin(), chosen.end());
    // The boundary lines may fall on sampled lines, so sort and unique keep the rows strictly
    // rising.
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    qint64 units = 0;
    std::vector<qint64> starts;
    for (qint64 line : chosen) {
        // starts[k] is the units of the earlier rows plus two for each earlier break.
        starts.push_back(units + 2 * qint64(starts.size()));
        units += CountedLines::UnitsOf(line);
        rows.Append(LineNumber(line), CharOffset(CountedLines::UnitsOf(line)));
    }
    ASSERT_EQ(rows.LineCount().get(), qint64(chosen.size()));
    for (size_t k = 0; k < chosen.size(); k += 997) {
        EXPECT_EQ(rows.FileLine(LineNumber(qint64(k))).get(), chosen[k]);
        EXPECT_EQ(rows.LineCharStart(LineNumber(qint64(k))).get(), starts[k]);
        EXPECT_EQ(rows.LineOfOffset(CharOffset(starts[k])).get(), qint64(k));
    }
    const qint64 last = qint64(chosen.size()) - 1;
    EXPECT_EQ(rows.FileLine(LineNumber(last)).get(), lines - 1);
    // A line that has no row answers the first row at or after it, which is the lower_bound in
    // chosen.
    EXPECT_EQ(rows.RowOfLine(LineNumber(qint64(1) << 31)).get(),
              std::lower_bound(chosen.begin(), chosen.end(), qint64(1) << 31) - chosen.begin());
    EXPECT_EQ(rows.RowOfLine(LineNumber((qint64(1) << 32) + 1)).get(),
              std::lower_bound(chosen.begin(), chosen.end(), (qint64(1) << 32) + 3) - chosen.begin());
    // The text length is all the units plus one two-unit break between each pair of rows, and
    // there are last such breaks.
    EXPECT_EQ(rows.TextLength().get(), units + 2 * last);
}

TEST(FilteredLinesTest, AFifthOfTheLinesCostsUnderTwoBytesARow) {
    const auto base = std::make_shared<CountedLines>(qint64(5) << 20);
    FilteredLines rows;
    rows.Reset(base);
    // Taking every fifth of the 5 × 2^20 lines gives 2^20 rows of one unit each.
    for (qint64 line = 0; line < (qint64(5) << 20); line += 5) rows.Append(LineNumber(line), CharOffset(1));
    // This keeps the whole index under 2 MiB for about a million rows.
    EXPECT_LT(rows.MemoryBytes(), 2 * rows.LineCount().get());
}

TEST(FilteredLinesTest, LongLinesAreTheRowsOfTheBasesLongLines) {
    const QByteArray longText(3 * TextPieceUnits + 5, 'x');
    const auto base = LinesOf("short\n" + longText + "\nshort\n" + longText + "y\nend\n");
    ASSERT_EQ(base->LongLines().size(), 2u);
    FilteredLines rows;
    rows.Reset(base);
    rows.Append(LineNumber(2), base->LineUnits(LineNumber(2)));
    rows.Append(LineNumber(3), base->LineUnits(LineNumber(3)));
    const std::vector<LongLine>& longLines = rows.LongLines();
    ASSERT_EQ(longLines.size(), 1u);
    // The long line is reported by its row, 1, not by its base line number 3, and its extra is
    // taken from the base's entry for that line.
    EXPECT_EQ(longLines[0].line, 1);
    EXPECT_EQ(longLines[0].extraBefore, 0);
    EXPECT_EQ(longLines[0].extra, base->LongLines()[1].extra);
    EXPECT_EQ(rows.MaxLineUnits(), base->LineUnits(LineNumber(3)));
}

}  // namespace
