/*
 * Tests the line-number gutter of TextView: its width follows the digits of the line count, it
 * widens when appended lines cross a power of ten, a click in it moves the caret to a line's
 * start, and bookmarks change its pixels only. Each test gets a fresh 400 by 200 view, shown with
 * numbers on; documents come from Lines, which ends on an x without a break, so Lines(n) makes
 * exactly n lines.
 */
#include "TextView.h"

#include "DocumentBuilder.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QTest>

#include <memory>

namespace {

class GutterTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<TextView>();
        view->resize(400, 200);
        view->show();
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Numbers are on for every test; the first test turns them off at its end to see the
        // gutter vanish.
        view->SetLineNumbers(true);
    }

    // count lines, the last without a line break.
    static QByteArray Lines(qint64 count) {
        QByteArray bytes;
        bytes.reserve(count * 2);
        // Lines(3) is "x\nx\nx": three lines, two breaks.
        for (qint64 i = 1; i < count; ++i) bytes += "x\n";
        return bytes + "x";
    }

    // The advance of the digit 0, the unit each extra digit should add to the width.
    qreal DigitWidth() const { return QFontMetricsF(view->Font()).horizontalAdvance(u'0'); }

    std::unique_ptr<TextView> view;
};

}  // namespace

TEST_F(GutterTest, TheGutterIsAsWideAsTheDigitsOfTheLineCount) {
    const struct {
        qint64 lines;
        int digits;
    } cases[] = {{1, 1}, {9, 1}, {10, 2}, {99999, 5}, {100000, 6}};
    view->SetDocument(TextDocument::FromBytes(Lines(1)));
    // The width for one line, the base every other width is measured from.
    const int one = view->GutterWidth();
    // Its first c.digits characters make a number of that length; the gutter must exceed their
    // advance by more than 2 pixels.
    const QString widest = QStringLiteral("100000");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        view->SetDocument(TextDocument::FromBytes(Lines(c.lines)));
        EXPECT_EQ(view->LineCount(), c.lines);
        // Each digit more widens it by a digit; the largest number always fits with room to spare.
        EXPECT_NEAR(view->GutterWidth() - one, (c.digits - 1) * DigitWidth(), 1.0);
        EXPECT_GT(view->GutterWidth(), QFontMetricsF(view->Font()).horizontalAdvance(widest.left(c.digits)) + 2);
        // The text starts right of it.
        EXPECT_GT(view->OffsetRect(0).x(), view->GutterWidth());
    }
    view->SetLineNumbers(false);
    EXPECT_EQ(view->GutterWidth(), 0);
    // With no gutter the text starts near the left edge.
    EXPECT_LT(view->OffsetRect(0).x(), 5);
}

TEST_F(GutterTest, TheGutterWidensAsTheFileGrowsPastAPowerOfTen) {
    // Nine lines ending with a break; appending "x\nx" takes the count to 11, from one digit to
    // two.
    const QByteArray nine = Lines(9) + "\n";
    auto document = TextDocument::FromBytes(nine);
    view->SetDocument(document);
    const int before = view->GutterWidth();
    const QByteArray grown = nine + "x\nx";
    DocumentGrowth growth;
    // The growth is built against the old document, then committed and shown; the width is read
    // only after ShowDocument.
    ASSERT_EQ(DocumentBuilder::GrowFrom(document, std::make_shared<MemorySource>(grown), grown.size(), &growth),
              DocumentBuilder::Status::Ok);
    document->CommitGrowth(growth);
    view->ShowDocument(document);
    EXPECT_EQ(view->LineCount(), 11);
    EXPECT_NEAR(view->GutterWidth() - before, DigitWidth(), 1.0);
    EXPECT_GT(view->OffsetRect(0).x(), view->GutterWidth());
}

TEST_F(GutterTest, AClickInTheGutterPutsTheCaretAtTheStartOfThatLine) {
    // Wrapped, the long first line's later rows carry no number: a click beside them goes to its
    // start all the same.
    view->SetScrollBars(TextView::ScrollBars::Vertical);
    const QByteArray longLine(200, 'w');
    view->SetDocument(TextDocument::FromBytes(longLine + "\nsecond\nthird"));
    const int gutterX = view->GutterWidth() / 2;
    // In these offsets a line break takes two: second starts at 200 + 2 = 202, third at 202 + 6 +
    // 2 = 210, and 213 is three characters into it.
    const QRect third = view->OffsetRect(202 + 6 + 2 + 3);
    const QRect second = view->OffsetRect(202);
    const QRect wrapped = view->OffsetRect(150);
    // Offset 150 must sit on a row below the first, or the middle case would not click beside a
    // wrapped row.
    ASSERT_GT(wrapped.y(), view->OffsetRect(0).y());
    const struct {
        QPoint at;
        qint64 caret;
    } cases[] = {{{gutterX, third.center().y()}, 202 + 8},
                 {{gutterX, wrapped.center().y()}, 0},
                 {{gutterX, second.center().y()}, 202}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caret);
        // The caret is reset to 5 before each click, so a click that left it alone would fail the
        // check.
        view->SetCaret(5);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(view->SelStart(), c.caret);
        // A gutter click moves the caret and selects nothing.
        EXPECT_EQ(view->SelLength(), 0);
    }
    // The pointer is an arrow over the gutter, a text beam over the text.
    QTest::mouseMove(view->viewport(), {gutterX, second.center().y()});
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(view->viewport(), {view->GutterWidth() + 20, second.center().y()});
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(GutterTest, BookmarksAreDrawnInTheGutterOnly) {
    view->SetDocument(TextDocument::FromBytes(Lines(20)));
    const auto gutterImage = [&] {
        const QImage image = view->viewport()->grab().toImage();
        return image.copy(0, 0, view->GutterWidth(), image.height());
    };
    const QImage plain = gutterImage();
    // The whole viewport before any bookmark, kept to compare the text area afterwards.
    const QImage text = view->viewport()->grab().toImage();
    Bookmarks marks;
    marks.Toggle(2);
    view->SetBookmarks(&marks);
    EXPECT_NE(gutterImage(), plain);
    // Right of the gutter nothing changed.
    const QImage marked = view->viewport()->grab().toImage();
    const int g = view->GutterWidth();
    EXPECT_EQ(marked.copy(g, 0, marked.width() - g, marked.height()), text.copy(g, 0, text.width() - g, text.height()));
    marks.Toggle(2);
    // The view holds a pointer to the set, so a change made through the set needs BookmarksChanged
    // before the redraw shows it.
    view->BookmarksChanged();
    EXPECT_EQ(gutterImage(), plain);
    // A null set draws no marks, as an empty one does.
    view->SetBookmarks(nullptr);
    EXPECT_EQ(gutterImage(), plain);
}
