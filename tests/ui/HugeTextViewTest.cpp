#include "TextView.h"

#include "BarScale.h"
#include "common/SyntheticSource.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include <memory>

namespace {

class HugeTextViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<TextView>();
        view->resize(400, 200);
        view->show();
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view.get(), key, modifiers);
        // What the key shows is painted too, as the window would.
        view->viewport()->repaint();
    }

    bool CaretShown() {
        return view->viewport()->rect().contains(view->OffsetRect(view->SelStart() + view->SelLength()).center());
    }

    std::unique_ptr<TextView> view;
};

// What a move in a line of gigabytes may read: a few megabytes, never the line.
constexpr qint64 kFewMegabytes = qint64(8) << 20;

}  // namespace

// One line of more than 4 GiB of NULs with text at its end, as a sparse file makes it: End shows
// the line's end, wrapped or not, and every key answers after reading a few megabytes at most.
TEST_F(HugeTextViewTest, EndInALineOfGigabytesShowsTheLineEnd) {
    const qint64 zeros = (qint64(4) << 30) + 12345;
    auto source = std::make_shared<SyntheticSource>(zeros, "end of the line\nnext");
    auto document = SyntheticDocument(source);
    ASSERT_TRUE(document);
    const qint64 end = zeros + 15;
    ASSERT_EQ(document->LineUnits(0), end);
    for (TextView::ScrollBars mode : {TextView::ScrollBars::Both, TextView::ScrollBars::Vertical}) {
        SCOPED_TRACE(int(mode));
        const bool wraps = mode == TextView::ScrollBars::Vertical;
        view->SetScrollBars(mode);
        view->SetDocument(document);
        view->viewport()->repaint();
        source->ResetCount();

        if (wraps) {
            // End ends the row; the line's last row is the one above the next line.
            Key(Qt::Key_End, Qt::ControlModifier);
            Key(Qt::Key_Up);
        }
        Key(Qt::Key_End);
        EXPECT_EQ(view->SelStart(), end);
        EXPECT_TRUE(CaretShown());
        for (int i = 0; i < 15; ++i) Key(Qt::Key_Left, Qt::ShiftModifier);
        EXPECT_EQ(view->SelectedText(), "end of the line");
        EXPECT_TRUE(CaretShown());
        if (!wraps) {
            // The bar's int cannot count the row's pixels: it is scaled, and at its far end.
            QScrollBar* horizontal = view->horizontalScrollBar();
            const int shown = horizontal->value();
            EXPECT_GT(shown, horizontal->maximum() / 100 * 99);
            // A page to the left from the bar shows the text a screen to the left.
            const int before = view->OffsetRect(end).x();
            horizontal->triggerAction(QAbstractSlider::SliderPageStepSub);
            EXPECT_EQ(view->OffsetRect(end).x() - before, view->viewport()->width());
            horizontal->setValue(horizontal->minimum());
            EXPECT_TRUE(view->viewport()->rect().contains(view->OffsetRect(0).center()));
            // The bar's value of the end brings the end back; its far end goes as far.
            horizontal->setValue(shown);
            EXPECT_TRUE(CaretShown());
            horizontal->setValue(horizontal->maximum());
            view->viewport()->repaint();
            EXPECT_LE(view->OffsetRect(end).x(), view->viewport()->width());
            Key(Qt::Key_Home);
            EXPECT_EQ(view->SelStart(), 0);
            EXPECT_TRUE(CaretShown());
        }
        Key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(view->SelStart(), end + 2 + 4);
        Key(Qt::Key_Up);
        EXPECT_TRUE(CaretShown());
        Key(Qt::Key_PageUp);
        EXPECT_TRUE(CaretShown());
        Key(Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(view->SelStart(), 0);
        EXPECT_TRUE(CaretShown());
        Key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(view->SelLength(), end + 2 + 4);
        EXPECT_LT(source->BytesRead(), kFewMegabytes);
    }
}

// A text of more lines than the vertical bar has values (billions of lines; here a bar given 100
// values over 10,000 lines): the bar's ends are the text's ends, a drag lands where it points, a
// step or a page from the bar moves one line or one screen from where the view is, and the bar
// follows the keys.
TEST_F(HugeTextViewTest, ABarWithFewerValuesThanLinesReachesEveryLine) {
    QByteArray bytes;
    for (int line = 0; line < 10'000; ++line) bytes += "line " + QByteArray::number(line) + "\n";
    auto document = TextDocument::FromBytes(bytes);
    for (TextView::ScrollBars mode : {TextView::ScrollBars::Both, TextView::ScrollBars::Vertical}) {
        SCOPED_TRACE(int(mode));
        view->SetScrollBars(mode);
        view->SetDocument(document);
        view->SetMostBarValues(100);
        QScrollBar* bar = view->verticalScrollBar();
        ASSERT_EQ(bar->maximum(), 100);

        bar->setValue(bar->maximum());
        const qint64 lastTop = view->TopPiece();
        EXPECT_GT(lastTop, 9'900);
        EXPECT_TRUE(view->viewport()->rect().contains(view->OffsetRect(document->LineCharStart(10'000)).center()));
        const qint64 bottom = view->TopPiece();
        // A click above the handle is a page up from the view's top, not back to where the value
        // the bar stepped to would put it.
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        const qint64 page = bottom - view->TopPiece();
        EXPECT_GE(page, 5);
        EXPECT_LE(page, 20);
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(view->TopPiece(), bottom - page - 1);
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(view->TopPiece(), bottom - page);

        bar->setValue(50);
        EXPECT_EQ(view->TopPiece(), 50 * lastTop / 100 + (50 * lastTop % 100 != 0 ? 1 : 0));
        EXPECT_EQ(bar->value(), 50);
        view->SetCaret(document->LineCharStart(view->TopPiece()));
        Key(Qt::Key_PageDown);
        EXPECT_EQ(bar->value(), int(view->TopPiece() * 100 / lastTop));
        Key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(bar->value(), 100);
        Key(Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(view->TopPiece(), 0);
        view->SetMostBarValues(int(BarScale::kMostValues));
    }
}
