/*
 * Tests FilterPane, a scrolling view over the rows of a LineSource such as FilteredLines. Keys and
 * the mouse move the current row and the selection, and the selection is copied with rows joined
 * by line breaks. Rows that arrive keep the current row at the end until the reader leaves it.
 * FilterPaneLooksTest mirrors a TextView, so the view's rules, bookmarks, change marks and
 * scroll-bar mode show on the pane's rows by their file lines. ManyRows feeds a pane more rows
 * than an int holds to test the bar's scaling, and the last test checks a large copy that finishes
 * after CopySelection returns and reports through CopyEnded.
 */
#include "BarScale.h"
#include "Bookmarks.h"
#include "ChangeMarkPainting.h"
#include "ChangeMarks.h"
#include "FilterPane.h"
#include "FilteredLines.h"
#include "FollowBanner.h"
#include "Messages.h"
#include "TextDocument.h"
#include "ViewPainter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// A pane over lines 1, 3, 5 … of a document of lines "line 0" … "line 9".
class FilterPaneViewTest : public ::testing::Test {
protected:
    // Each "line k" is 6 units, so rows are appended with CharOffset(6); in the pane's text a row
    // takes 8 offsets, 6 units plus 2 for the break, so row r starts at 8 * r.
    void SetUp() override {
        QByteArray text;
        for (int k = 0; k < 10; ++k) text += "line " + QByteArray::number(k) + "\n";
        std::shared_ptr<const TextDocument> document = TextDocument::FromBytes(text);
        lines.Reset(std::make_shared<DocumentLines>(document));
        for (int k = 1; k < 10; k += 2) lines.Append(LineNumber(k), CharOffset(6));
        pane.resize(300, 200);
        pane.SetLines(&lines);
    }

    FilteredLines lines;
    FilterPane pane;
};

}  // namespace

TEST_F(FilterPaneViewTest, KeysPickRowsAndShiftExtendsTheSelectionCopiedAsShown) {
    // With no selection made, the current row's whole text is what is selected.
    EXPECT_EQ(pane.CurrentRow(), 0);
    EXPECT_EQ(pane.SelectedText(), "line 1");
    QTest::keyClick(&pane, Qt::Key_End);
    // From row 4, Shift+Up reaches row 3, so rows 3 and 4 are selected.
    QTest::keyClick(&pane, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(pane.SelectedText(), "line 7\nline 9");
    QTest::keyClick(&pane, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(pane.SelectedText(), "line 1\nline 3\nline 5\nline 7\nline 9");
    // Past either end the current row stays on the last (first) one.
    QTest::keyClick(&pane, Qt::Key_Up);
    EXPECT_EQ(pane.CurrentRow(), 0);
}

TEST_F(FilterPaneViewTest, RowsDroppedUnderTheCurrentOneLeaveItOnTheLastRowAndNoRowsNone) {
    pane.SetCurrentRow(4);
    lines.DropFrom(LineNumber(5));
    // LinesChanged takes the first row that changed, here row 2, the first one dropped, just as
    // the follow test's add passes the first new row.
    pane.LinesChanged(2);
    EXPECT_EQ(pane.CurrentRow(), 1);
    EXPECT_EQ(pane.SelectedText(), "line 3");
    lines.DropFrom(LineNumber(0));
    // With no rows, no row is current (-1) and nothing is selected.
    pane.LinesChanged(0);
    EXPECT_EQ(pane.CurrentRow(), -1);
    EXPECT_TRUE(pane.SelectedText().isEmpty());
    // Rows coming back make the first one current.
    lines.Append(LineNumber(2), CharOffset(6));
    pane.LinesChanged(0);
    EXPECT_EQ(pane.CurrentRow(), 0);
    EXPECT_EQ(pane.SelectedText(), "line 2");
}

namespace {

// A pane over lines 1, 3, 5 … of a document of lines "line 0" … "line 9", mirroring a view of the
// same document with a rule on "line 5", a bookmark on line 7 and lines 8 and 9 marked new.
class FilterPaneLooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        QByteArray text;
        for (int k = 0; k < 10; ++k) text += "line " + QByteArray::number(k) + "\n";
        document = TextDocument::FromBytes(text);
        lines.Reset(std::make_shared<DocumentLines>(document));
        for (int k = 1; k < 10; k += 2) lines.Append(LineNumber(k), CharOffset(6));
        HighlightRule rule;
        rule.pattern = QStringLiteral("line 5");
        rule.background = RuleColour{RuleTone::Exact, 0xFF0000};
        view.SetHighlightRules({rule});
        view.SetHighlightEnabled(true);
        bookmarks.Toggle(7);
        marks.Reset(*TextDocument::FromBytes(text.left(7 * 8)));
        marks.Appended(*document);
        view.SetBookmarks(&bookmarks);
        view.SetChangeMarks(&marks);
        pane.resize(300, 200);
        // Mirror ties the pane to the view, whose scroll-bar mode is changed later in the test and
        // must still reach the pane.
        pane.Mirror(&view);
        pane.SetLines(&lines);
    }

    std::shared_ptr<TextDocument> document;
    FilteredLines lines;
    Bookmarks bookmarks;
    ChangeMarks marks;
    TextView view;
    FilterPane pane;
};

// Every row shows the same line of a one-line document: billions of rows, nothing held per row.
class ManyRows final : public LineSource {
public:
    // The line's unit count makes offsets plain arithmetic: each row takes units + 2. With the 13
    // units of "the same line", row 2 starts at 30, and the text ends 2 short of rows * 15 since
    // no break follows the last row.
    ManyRows(std::shared_ptr<const TextDocument> document, qint64 rows)
        : document_(std::move(document)), rows_(rows), units_(document_->LineUnits(0)) {}

    LineNumber LineCount() const override { return LineNumber(rows_); }
    LineNumber FileLine(LineNumber) const override { return LineNumber(0); }
    ByteOffset LineByteStart(LineNumber) const override { return ByteOffset(document_->LineByteStart(0)); }
    ByteOffset LineByteEnd(LineNumber) const override { return ByteOffset(document_->LineByteEnd(0)); }
    CharOffset LineUnits(LineNumber) const override { return CharOffset(units_); }
    CharOffset LineCharStart(LineNumber row) const override { return CharOffset(row.get() * (units_ + 2)); }
    CharOffset TextLength() const override { return CharOffset(rows_ * (units_ + 2) - 2); }
    // Offsets before the start or past the end are clamped to the first or last row.
    LineNumber LineOfOffset(CharOffset offset) const override {
        return LineNumber(std::clamp<qint64>(offset.get() / (units_ + 2), 0, rows_ - 1));
    }
    QString LineText(LineNumber) const override { return document_->LineText(0); }
    QString LineSlice(LineNumber, CharOffset left, CharOffset right) const override {
        return document_->LineSlice(0, left.get(), right.get());
    }
    CharOffset MaxLineUnits() const override { return CharOffset(units_); }
    const std::vector<LongLine>& LongLines() const override { return none_; }
    quint64 Revision() const override { return 1; }
    const std::shared_ptr<const TextDocument>& Document() const override { return document_; }

private:
    std::shared_ptr<const TextDocument> document_;
    qint64 rows_;
    qint64 units_;
    std::vector<LongLine> none_;
};

// The move is built by hand so that the left button counts as held while the pointer moves between
// the press and the release.
void Drag(QWidget* target, QPoint from, QPoint to) {
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), target->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QTest::mouseRelease(target, Qt::LeftButton, {}, to);
}

// A point on the caret's place before offset in the pane's viewport.
QPoint At(FilterPane& pane, qint64 offset) {
    // One pixel right of the caret's left edge, at the middle height of its row.
    const QRect caret = pane.OffsetRect(offset);
    return QPoint(caret.x() + 1, caret.center().y());
}

}  // namespace

TEST_F(FilterPaneLooksTest, RulesBookmarksAndChangeMarksShowOnTheRowsOfTheirLines) {
    ASSERT_TRUE(marks.IsMarked(9));
    ASSERT_FALSE(marks.IsMarked(5));
    const QImage image = pane.viewport()->grab().toImage();
    const QPalette colours = pane.palette();
    // Offset 8 starts row 1, so this difference is one row's height.
    const int rowHeight = pane.OffsetRect(8).y() - pane.OffsetRect(0).y();
    ASSERT_GT(rowHeight, 0);
    struct Case {
        qint64 row;
        bool rule;
        bool bookmark;
        bool marked;
    };
    // Rows 0 … 4 show lines 1, 3, 5, 7, 9.
    for (const Case& c : {Case{0, false, false, false}, Case{1, false, false, false}, Case{2, true, false, false},
                          Case{3, false, true, false}, Case{4, false, false, true}}) {
        // Each row is probed at its middle: the right edge shows the rule's background or a change
        // mark, and the left gutter shows the bookmark.
        const int y = pane.OffsetRect(c.row * 8).center().y();
        ASSERT_LT(y, image.height());
        const QColor right = image.pixelColor(image.width() - 4, y);
        const QColor gutter = image.pixelColor(2, y);
        EXPECT_EQ(right == QColor(0xFF0000), c.rule) << c.row;
        EXPECT_EQ(gutter == BookmarkColour(colours), c.bookmark) << c.row;
        // A change mark is any colour at the right edge other than the base, counted only on rows
        // without the rule.
        EXPECT_EQ(right != colours.color(QPalette::Base) && !c.rule, c.marked) << c.row;
    }
    // The gutter numbers each row as its line in the file.
    EXPECT_GE(pane.GutterWidth(), GutterWidth(pane.font(), 10));
    // The pane wraps when the view does, and keeps its vertical bar.
    for (const auto& [mode, shown] : {std::pair{TextView::ScrollBars::None, TextView::ScrollBars::Vertical},
                                      std::pair{TextView::ScrollBars::Horizontal, TextView::ScrollBars::Both},
                                      std::pair{TextView::ScrollBars::Vertical, TextView::ScrollBars::Vertical},
                                      std::pair{TextView::ScrollBars::Both, TextView::ScrollBars::Both}}) {
        // Each of the view's modes comes back on the pane with the vertical bar added.
        view.SetScrollBars(mode);
        EXPECT_EQ(pane.ScrollBarMode(), shown);
    }
}

TEST_F(FilterPaneViewTest, TheMouseSelectsCharactersAcrossRowsAndTheyAreCopiedAsShown) {
    // Shown and exposed first, so the drag goes to a pane laid out on screen.
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // From "li|ne 1" to "lin|e 3": rows joined by a line break.
    Drag(pane.viewport(), At(pane, 2), At(pane, 8 + 3));
    EXPECT_EQ(pane.SelStart(), 2);
    EXPECT_EQ(pane.SelLength(), 9);
    EXPECT_EQ(pane.SelectedText(), "ne 1\nlin");
    // Cleared first, so the check sees only this copy's text.
    QApplication::clipboard()->clear();
    pane.CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), "ne 1\nlin");
    pane.SelectAll();
    pane.CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), "line 1\nline 3\nline 5\nline 7\nline 9");
    // Shift and the arrows extend by characters, as in the view.
    pane.SetCurrentRow(1);
    QTest::keyClick(&pane, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&pane, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(pane.SelectedText(), "li");
}

TEST(FilterPaneBarTest, ABarOfMoreRowsThanAnIntHoldsReachesEveryRow) {
    // 3 << 30 is 3221225472 rows, more than 2^31 and beyond the int range a QScrollBar holds.
    const std::shared_ptr<const TextDocument> document = TextDocument::FromBytes("the same line\n");
    const qint64 rows = qint64(3) << 30;
    ASSERT_GT(rows, qint64(1) << 31);
    ManyRows lines(document, rows);
    FilterPane pane;
    pane.resize(300, 200);
    pane.SetLines(&lines);
    QScrollBar* bar = pane.verticalScrollBar();
    EXPECT_EQ(pane.RowCount(), rows);
    EXPECT_GT(bar->maximum(), 0);
    // The bar's range is scaled to at most BarScale::kMostValues, so each bar value stands for
    // many rows.
    EXPECT_LE(bar->maximum(), BarScale::kMostValues);
    QTest::keyClick(&pane, Qt::Key_End);
    EXPECT_EQ(pane.CurrentRow(), rows - 1);
    // After End the last row is in view, so the top row lies within 100 rows of the end.
    EXPECT_GT(pane.TopRow(), rows - 100);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The middle of the bar is the middle of the rows, within a bar value's share of them.
    bar->setValue(bar->maximum() / 2);
    // Allowed error: two bar values' worth of rows, at rows / maximum each, plus 100 rows of
    // slack.
    EXPECT_NEAR(double(pane.TopRow()), double(rows / 2), double(rows) / bar->maximum() * 2 + 100);
    QTest::keyClick(&pane, Qt::Key_Home);
    EXPECT_EQ(pane.CurrentRow(), 0);
    EXPECT_EQ(pane.TopRow(), 0);
    EXPECT_EQ(bar->value(), 0);
}

TEST(FilterPaneFollowTest, RowsThatComeTakeTheCurrentRowToTheEndUntilTheReaderLeavesIt) {
    QByteArray text;
    for (int k = 0; k < 100; ++k) text += "line " + QByteArray::number(k) + "\n";
    FilteredLines lines;
    lines.Reset(std::make_shared<DocumentLines>(TextDocument::FromBytes(text)));
    FilterPane pane;
    pane.resize(300, 120);
    // Following is switched on before any rows exist, with a pane only 120 pixels high.
    pane.SetFollowEnd(true);
    pane.SetLines(&lines);
    // Appends lines from to to - 1, each "line k" being k's digits plus 5 units, then reports the
    // first new row.
    auto add = [&](int from, int to) {
        const qint64 first = lines.LineCount().get();
        for (int k = from; k < to; ++k) lines.Append(LineNumber(k), CharOffset(QByteArray::number(k).size() + 5));
        pane.LinesChanged(first);
    };
    const FollowBanner* banner = pane.findChild<FollowBanner*>();
    ASSERT_NE(banner, nullptr);
    add(0, 50);
    EXPECT_EQ(pane.CurrentRow(), 49);
    EXPECT_TRUE(pane.Following());
    // Up leaves the end: the rows come without moving it, and the banner counts them.
    QTest::keyClick(&pane, Qt::Key_Up);
    EXPECT_FALSE(pane.Following());
    add(50, 60);
    // Up moved the current row to 48, and the ten new rows leave it there.
    EXPECT_EQ(pane.CurrentRow(), 48);
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->Text(), FollowPausedText(10));
    // End reaches the last row again: the follow is back.
    QTest::keyClick(&pane, Qt::Key_End);
    EXPECT_TRUE(pane.Following());
    EXPECT_TRUE(banner->isHidden());
    add(60, 70);
    // Following again, the current row moves to the last of the ten new rows, 69.
    EXPECT_EQ(pane.CurrentRow(), 69);
    // A selection pauses it too; the banner's click resumes it.
    QTest::keyClick(&pane, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_FALSE(pane.Following());
    add(70, 75);
    // Shift+Up moved the current row to 68 with a selection; the five new rows leave it there
    // until FollowEnd moves it to the last row, 74.
    EXPECT_EQ(pane.CurrentRow(), 68);
    pane.FollowEnd();
    EXPECT_EQ(pane.CurrentRow(), 74);
    EXPECT_TRUE(banner->isHidden());
}

TEST(FilterPaneCopyTest, ACopyOfManyRowsRunsOffTheGuiThreadAndGivesTheRowsAsShown) {
    QByteArray text;
    QStringList expected;
    FilteredLines lines;
    for (int k = 0; k < 30000; ++k) text += "row " + QByteArray::number(k) + " \xE3\x81\x82\n";
    lines.Reset(std::make_shared<DocumentLines>(TextDocument::FromBytes(text)));
    // Runs of two lines one after another, and gaps: both kinds of stretch.
    for (int k = 0; k < 30000; ++k) {
        if (k % 3 == 0) continue;
        const QString row = QStringLiteral("row %1 あ").arg(k);
        // Each row's length is its QString size in UTF-16 units.
        lines.Append(LineNumber(k), CharOffset(row.size()));
        expected << row;
    }
    FilterPane pane;
    pane.resize(300, 200);
    pane.SetLines(&lines);
    pane.SetCopyBounds(1024, -1);
    std::optional<CopyOutcome> ended;
    // CopyEnded sets ended when the copy finishes, with whatever outcome it reports.
    QObject::connect(&pane, &TextView::CopyEnded, &pane, [&](CopyOutcome outcome) { ended = outcome; });
    QApplication::clipboard()->clear();
    pane.SelectAll();
    pane.CopySelection();
    // CopySelection returns with the copy still running and nothing ended yet; qWaitFor keeps the
    // event loop running for up to 30 seconds until it ends.
    EXPECT_TRUE(pane.IsCopying());
    EXPECT_FALSE(ended.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 30000));
    EXPECT_EQ(*ended, CopyOutcome::Done);
    EXPECT_EQ(QApplication::clipboard()->text(), expected.join(u'\n'));
    // Part of a row at either end, off the thread too, as the rows read on the GUI thread.
    ended.reset();
    const qint64 from = lines.LineCharStart(LineNumber(10)).get() + 4;
    const qint64 to = lines.LineCharStart(LineNumber(15000)).get() + 3;
    pane.ShowFoundMatch(TextMatch{from, to - from});
    ASSERT_EQ(pane.SelLength(), to - from);
    pane.CopySelection();
    EXPECT_TRUE(pane.IsCopying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 30000));
    EXPECT_EQ(*ended, CopyOutcome::Done);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(u"16 あ\nrow 17 あ\n")) << copied.left(40).toStdString();
    // The text copied off the thread must equal what SelectedText reads on the GUI thread.
    EXPECT_EQ(copied, pane.SelectedText());
}
