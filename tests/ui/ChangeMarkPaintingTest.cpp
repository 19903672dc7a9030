#include "ChangeMarkPainting.h"
#include "RuleColouring.h"
#include "TextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// A view of 40 lines, line 1 changed since the user last looked.
class ChangeMarkPaintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        QByteArray text;
        for (int i = 0; i < 40; ++i) text += "line " + QByteArray::number(i) + "\n";
        before = TextDocument::FromBytes(text);
        after = TextDocument::FromBytes(text.replace("line 1\n", "LINE 1\n"));
        marks.Reset(*before);
        marks.Replaced(*before, *after);
        view = std::make_unique<TextView>();
        view->resize(300, 200);
        view->SetScrollBars(TextView::ScrollBars::Vertical);
        view->SetDocument(after);
        view->SetChangeMarks(&marks);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // The colour at the right end of line's row, where no text is.
    QColor RowEnd(qint64 line) {
        const QImage image = view->viewport()->grab().toImage();
        const int y = view->OffsetRect(after->LineCharStart(line)).center().y();
        return image.pixelColor(image.width() - 5, y);
    }

    // Pixels of the scroll bar in the marks' colour.
    int BarMarks() {
        QColor mark = view->palette().color(QPalette::Highlight);
        mark.setAlpha(220);
        const QImage bar = view->verticalScrollBar()->grab().toImage();
        int count = 0;
        for (int y = 0; y < bar.height(); ++y)
            for (int x = 0; x < bar.width(); ++x)
                if (qAbs(bar.pixelColor(x, y).hue() - mark.hue()) < 10 && bar.pixelColor(x, y).saturation() > 60)
                    ++count;
        return count;
    }

    std::shared_ptr<TextDocument> before;
    std::shared_ptr<TextDocument> after;
    ChangeMarks marks;
    std::unique_ptr<TextView> view;
};

}  // namespace

TEST_F(ChangeMarkPaintingTest, MarkedLinesAreTintedAndTheBarShowsWhere) {
    const QColor base = view->palette().color(QPalette::Base);
    EXPECT_NE(RowEnd(1), base);
    EXPECT_EQ(RowEnd(0), base);
    EXPECT_EQ(RowEnd(2), base);
    EXPECT_GT(BarMarks(), 0);

    marks.Seen(*after);
    view->ChangeMarksChanged();
    EXPECT_EQ(RowEnd(1), base);
    EXPECT_EQ(BarMarks(), 0);
}

TEST_F(ChangeMarkPaintingTest, WithoutMarksNothingIsTintedAndTheTextIsTheSame) {
    view->SelectAll();
    const QString selected = view->SelectedText();
    view->SetChangeMarks(nullptr);
    EXPECT_EQ(RowEnd(1), view->palette().color(QPalette::Base));
    EXPECT_EQ(view->SelectedText(), selected);
}

namespace {

// Pixels of image in colour's hue, saturated as a mark is; those left of the middle and right
// of it apart.
std::pair<int, int> PixelsOfHue(const QImage& image, const QColor& colour) {
    int left = 0;
    int right = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int apart = qAbs(pixel.hue() - colour.hue());
            if (std::min(apart, 360 - apart) < 12 && pixel.saturation() > 90) ++(x < image.width() / 2 ? left : right);
        }
    return {left, right};
}

QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    return dark;
}

}  // namespace

TEST_F(ChangeMarkPaintingTest, BookmarksShowInTheTrackBesideTheChangeMarks) {
    ChangeMarkScrollBar& bar = *qobject_cast<ChangeMarkScrollBar*>(view->verticalScrollBar());
    const QColor violet = BookmarkColour(view->palette());
    EXPECT_EQ(PixelsOfHue(bar.grab().toImage(), violet), std::make_pair(0, 0));
    Bookmarks bookmarks;
    bookmarks.Toggle(1);
    bookmarks.Toggle(30);
    bar.SetBookmarks(&bookmarks, after->LineCount());
    QCoreApplication::processEvents();
    const auto [left, right] = PixelsOfHue(bar.grab().toImage(), violet);
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 0);
    // The change mark on line 1 keeps its own colour beside the bookmark.
    EXPECT_GT(BarMarks(), 0);
    bar.SetBookmarks(nullptr, after->LineCount());
    QCoreApplication::processEvents();
    EXPECT_EQ(PixelsOfHue(bar.grab().toImage(), violet), std::make_pair(0, 0));
}

// Lines deleted by a rewrite leave a marker between the rows where they were, in the text and in
// the track; once seen, none.
TEST_F(ChangeMarkPaintingTest, DeletedLinesLeaveAMarkerBetweenTheRows) {
    QByteArray text = after->Text(0, after->TextLength()).toUtf8();
    const auto deleted = TextDocument::FromBytes(text.replace("line 3\nline 4\n", ""));
    marks.Seen(*after);
    marks.Replaced(*after, *deleted);
    ASSERT_EQ(marks.Deletions(), (std::vector<qint64>{3}));
    view->SetDocument(deleted);
    view->SetChangeMarks(&marks);
    QCoreApplication::processEvents();
    const QColor red = DeletionColour(view->palette());
    // Between the rows of lines 2 and 3 (now "line 5"), nowhere else.
    const QImage image = view->viewport()->grab().toImage();
    const int boundary = view->OffsetRect(deleted->LineCharStart(3)).top();
    const auto rowsNear = [&](int from, int to) {
        return PixelsOfHue(image.copy(0, from, image.width(), to - from), red);
    };
    EXPECT_GT(rowsNear(boundary - 2, boundary + 2).first, 0);
    EXPECT_EQ(rowsNear(0, boundary - 5), std::make_pair(0, 0));
    EXPECT_EQ(rowsNear(boundary + 5, image.height()), std::make_pair(0, 0));
    EXPECT_GT(PixelsOfHue(view->verticalScrollBar()->grab().toImage(), red).first, 0);
    marks.Seen(*deleted);
    view->ChangeMarksChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(PixelsOfHue(view->viewport()->grab().toImage(), red), std::make_pair(0, 0));
}

// The find marks and the change tint must be told apart, on a light palette and a dark one, and
// the text read over either.
TEST(MarkColoursTest, FindMarksAndChangeTintDifferOnLightAndDarkPalettes) {
    const auto over = [](const QColor& tint, const QColor& base) {
        const qreal a = tint.alphaF();
        return QColor::fromRgbF(a * tint.redF() + (1 - a) * base.redF(), a * tint.greenF() + (1 - a) * base.greenF(),
                                a * tint.blueF() + (1 - a) * base.blueF());
    };
    const auto luminance = [](const QColor& c) {
        const auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const qreal x = luminance(a) + 0.05;
        const qreal y = luminance(b) + 0.05;
        return std::max(x, y) / std::min(x, y);
    };
    struct Case {
        const char* name;
        QPalette palette;
    };
    const Case cases[] = {{"light", QApplication::style()->standardPalette()}, {"dark", DarkPalette()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor base = c.palette.color(QPalette::Base);
        const QColor find = FindMatchTint(c.palette);
        const QColor change = over(ChangeTint(c.palette), base);
        const int apart = qAbs(find.hue() - change.hue());
        EXPECT_GT(std::min(apart, 360 - apart), 90) << find.name().toStdString() << " " << change.name().toStdString();
        EXPECT_GT(find.saturation(), 120);
        // Beside the rules' soft amber (WARN lines) the matches stand out too.
        const QColor amber = RuleColourOn({RuleTone::SoftAmber, 0}, c.palette, c.palette.color(QPalette::Text));
        EXPECT_TRUE(find.saturation() - amber.saturation() > 40 || contrast(find, amber) >= 1.5)
            << amber.name().toStdString();
        EXPECT_GE(contrast(find, Qt::black), 7.0);
        EXPECT_GE(contrast(change, c.palette.color(QPalette::Text)), 4.5);
        // The current match stands out from the other matches, black text on it.
        const int fromCurrent = qAbs(CurrentMatchColour().hue() - find.hue());
        EXPECT_GE(contrast(CurrentMatchColour(), find), 1.3);
        EXPECT_GE(fromCurrent, 15);
        EXPECT_GE(contrast(CurrentMatchColour(), Qt::black), 7.0);
    }
}
