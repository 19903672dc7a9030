#include "AnsiPalette.h"
#include "TextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <memory>

namespace {

class AnsiViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<TextView>();
        view->resize(400, 200);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void Show(const QByteArray& bytes, bool hide = true) {
        view->SetDocument(TextDocument::FromBytes(bytes, DocumentLimit(), DocumentEncoding::Utf8, hide));
    }

    // The colour at the top of the cell of unit of line (above any glyph).
    QColor At(int line, qint64 unit) {
        const QImage image = view->viewport()->grab().toImage();
        const QRect cell = view->OffsetRect(view->Document()->LineCharStart(line) + unit);
        return image.pixelColor(cell.x() + 2, cell.top() + 1);
    }

    QColor Base() const { return view->palette().color(QPalette::Base); }
    QColor Green() const { return AnsiColourOn(IndexedAnsiColour(2), IsDarkBase(Base())); }

    std::unique_ptr<TextView> view;
};

}  // namespace

// The colours a sequence names are drawn over the shown text alone, and the selection over them.
TEST_F(AnsiViewTest, ColoursFallOnTheShownTextUnderTheSelection) {
    Show("\x1B[42mINFO\x1B[0m ready\nplain \x1B[42mgo\n");
    EXPECT_EQ(At(0, 1), Green());
    EXPECT_EQ(At(0, 6), Base());
    // A style the line does not close runs to its end; the next line starts plain.
    EXPECT_EQ(At(1, 0), Base());
    EXPECT_EQ(At(1, 6), Green());
    view->SetCaret(0);
    QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view->SelectedText(), "IN");
    EXPECT_EQ(At(0, 1), view->palette().brush(QPalette::Highlight).color());
    EXPECT_EQ(At(0, 3), Green());
    view->SetAnsiColours(false);
    EXPECT_EQ(At(0, 3), Base());
}

// Caret motion and word runs step over the shown characters only.
TEST_F(AnsiViewTest, CaretAndWordsSeeTheShownText) {
    Show("\x1B[1;31mERROR\x1B[m disk \x1B[2Kfull\n");
    view->SetCaret(0);
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view->SelectedText(), "ERROR disk full");
    EXPECT_EQ(view->SelLength(), 15);
    view->SetCaret(11);
    QTest::keyClick(view.get(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->SelectedText(), "full");
}

// With the sequences not hidden they are text, drawn and counted as ever.
TEST_F(AnsiViewTest, OffShowsTheSequencesAsText) {
    Show("\x1B[42mINFO\x1B[0m ready\n", false);
    EXPECT_EQ(view->Document()->LineText(0), "\x1B[42mINFO\x1B[0m ready");
    EXPECT_EQ(At(0, 7), Base());
}
