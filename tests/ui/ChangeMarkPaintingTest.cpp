#include "ChangeMarkPainting.h"
#include "TextView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <memory>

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
