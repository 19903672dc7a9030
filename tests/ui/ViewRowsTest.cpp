#include "ViewRows.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <memory>

namespace {

// Rows of a text with no widget: the font's 'x' is the unit of width, so a wrap width of
// kRowChars of them breaks a line of 'x' every kRowChars characters.
class ViewRowsTest : public ::testing::Test {
protected:
    static constexpr int kRowChars = 100;

    void Show(const QByteArray& bytes, bool wrap, int fullRows) {
        document = TextDocument::FromBytes(bytes);
        rows.SetDocument(document.get());
        const qreal x = QFontMetricsF(rows.Layouts().Font()).horizontalAdvance(u'x');
        rows.Layouts().SetWrapWidth(wrap ? x * kRowChars + x / 2 : 0);
        rows.SetFullRows(fullRows);
    }

    std::shared_ptr<TextDocument> document;
    ViewRows rows;
};

// A line of 10,000 characters is three pieces (TextPieceUnits each at most), which wrapped show
// as one run of 100 rows broken only at the width.
constexpr qint64 kLongLine = 10'000;
constexpr qint64 kLongRows = kLongLine / 100;

}  // namespace

TEST_F(ViewRowsTest, MovesCrossTheWrappedPiecesOfALongLineRowByRow) {
    Show(QByteArray(kLongLine, 'x') + "\r\nnext", true, 10);
    ASSERT_EQ(TotalPieces(*document), 4);
    const RowSpot first = rows.Top();
    // Rows within the first piece, onto its seam with the second, into the third, past the end.
    const struct {
        qint64 rows;
        qint64 expected;
    } cases[] = {{1, 1}, {40, 40}, {41, 41}, {82, 82}, {99, 99}, {100, 100}, {150, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        const RowSpot moved = rows.MoveRows(first, c.rows);
        EXPECT_EQ(rows.RowsFromTop(moved, 1000), c.expected);
        EXPECT_EQ(rows.MoveRows(moved, -c.expected), first);
    }
    // The last row is the line after the long one, its only row.
    EXPECT_EQ(rows.LastRow(), rows.LineRow(1));
    EXPECT_EQ(rows.MoveRows(first, -5), first);
}

TEST_F(ViewRowsTest, LocateFindsTheRowOfAnOffsetInAnyPieceAndOffsetAtGoesBack) {
    Show(QByteArray(kLongLine, 'x') + "\r\nxxxx", true, 10);
    const qreal x = QFontMetricsF(rows.Layouts().Font()).horizontalAdvance(u'x');
    // Offsets at row starts, mid-row, at the pieces' seams (4096, 8192), and on the next line.
    const struct {
        qint64 offset;
        qint64 row;
        qint64 column;
    } cases[] = {{0, 0, 0},
                 {150, 1, 50},
                 {4095, 40, 95},
                 {4096, 40, 96},
                 {8192, 81, 92},
                 {9999, 99, 99},
                 {kLongLine + 2, kLongRows, 0},
                 {kLongLine + 4, kLongRows, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const CaretSpot spot = rows.Locate(c.offset);
        EXPECT_EQ(rows.RowsFromTop(spot.row, 1000), c.row);
        EXPECT_NEAR(spot.x, c.column * x, 0.5);
        EXPECT_EQ(rows.OffsetAt(spot.row, spot.x), c.offset);
        EXPECT_EQ(rows.StartsLine(spot.row), c.row == 0 || c.row == kLongRows);
    }
}

TEST_F(ViewRowsTest, TheTopStopsWhereTheLastRowIsOnTheLastFullRow) {
    QByteArray lines;
    for (int i = 0; i < 100; ++i) lines += "line\r\n";
    // 100 lines and the empty one after them: line 100 is the last row.
    const struct {
        bool wrap;
        int fullRows;
        qint64 maxTopLine;
    } cases[] = {{false, 10, 91}, {false, 1, 100}, {false, 101, 0}, {false, 500, 0}, {true, 10, 91}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullRows);
        Show(lines, c.wrap, c.fullRows);
        EXPECT_EQ(rows.LineOfRow(rows.MaxTop()), c.maxTopLine);
        rows.SetTop(rows.LineRow(100));
        EXPECT_EQ(rows.Top(), rows.MaxTop());
    }
}

TEST_F(ViewRowsTest, TheMaxTopOfAWrappedLongLineShowsItsLastRowsToo) {
    Show(QByteArray(kLongLine, 'x'), true, 10);
    const RowSpot maxTop = rows.MaxTop();
    EXPECT_EQ(rows.RowsFromTop(maxTop, 1000), kLongRows - 10);
    rows.SetTop(rows.MoveRows(rows.Top(), 95));
    EXPECT_EQ(rows.Top(), maxTop);
    // Rows above the top count as negative.
    EXPECT_EQ(rows.RowsFromTop(rows.MoveRows(maxTop, -3), 10), -3);
    EXPECT_EQ(rows.RowsFromTop(RowSpot{}, 10), std::nullopt);
}

TEST_F(ViewRowsTest, AJumpLandsWithContextWithinTheText) {
    QByteArray lines;
    for (int i = 0; i < 100; ++i) lines += "line\r\n";
    // 101 lines (the last empty), 10 full rows: 3 rows of context, the middle row 4, top at most 91.
    const struct {
        const char* name;
        qint64 top;
        qint64 target;
        std::optional<qint64> newTop;
    } cases[] = {
        {"on screen with context: stays", 0, 5, std::nullopt},
        {"on the top row", 20, 20, 17},
        {"near below", 0, 12, 6},
        {"near above", 30, 25, 22},
        {"far below: centred", 0, 50, 46},
        {"far above: centred", 80, 40, 36},
        {"the text's first line", 50, 0, 0},
        {"the text's first line, shown on top", 0, 0, std::nullopt},
        {"the text's last line", 0, 100, 91},
        {"near the last line", 85, 99, 91},
    };
    for (bool wrap : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Show(lines, wrap, 10);
            rows.SetTop(rows.LineRow(c.top));
            const std::optional<RowSpot> top = rows.TopForJump(rows.LineRow(c.target));
            ASSERT_EQ(top.has_value(), c.newTop.has_value());
            if (top) {
                EXPECT_EQ(rows.LineOfRow(*top), *c.newTop);
            }
        }
    }
}
