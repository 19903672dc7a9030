#include "TextView.h"

#include "DocumentSearch.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace {

class JumpViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<TextView>();
        view->resize(400, 200);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        for (int i = 0; i < 500; ++i) bytes += "line " + QByteArray::number(i) + "\n";
        view->SetDocument(TextDocument::FromBytes(bytes));
    }

    qint64 StartOf(int line) const { return view->Document()->LineCharStart(line); }
    int RowHeight() const { return view->OffsetRect(0).height(); }
    int FullRows() const { return (view->viewport()->height() - 1) / RowHeight(); }
    // The row of the view offset is shown on, from 0 at the top.
    int RowOf(qint64 offset) const { return (view->OffsetRect(offset).y() - 1) / RowHeight(); }

    QByteArray bytes;
    std::unique_ptr<TextView> view;
};

}  // namespace

TEST_F(JumpViewTest, AFarJumpIsCentredANearOneKeepsContextAndNoRowIsCutOff) {
    const int rows = FullRows();
    ASSERT_GE(rows, 7);
    view->JumpTo(StartOf(300));
    EXPECT_EQ(view->SelStart(), StartOf(300));
    EXPECT_EQ(RowOf(StartOf(300)), (rows - 1) / 2);
    // A line just below the view: three rows of context under it, on a full row.
    const int below = 300 - (rows - 1) / 2 + rows;
    view->JumpTo(StartOf(below));
    EXPECT_EQ(RowOf(StartOf(below)), rows - 1 - 3);
    EXPECT_LE(view->OffsetRect(StartOf(below)).bottom(), view->viewport()->height());
    // Shown with its context already: the view stays.
    const qint64 top = view->TopPiece();
    view->JumpTo(StartOf(below - 1));
    EXPECT_EQ(view->TopPiece(), top);
    // The ends of the text.
    view->JumpTo(0);
    EXPECT_EQ(view->TopPiece(), 0);
    view->JumpTo(view->TextLength());
    EXPECT_EQ(RowOf(view->TextLength()), rows - 1);
}

TEST_F(JumpViewTest, AFoundMatchIsShownWithContext) {
    const int rows = FullRows();
    const qint64 at = StartOf(400) + 5;
    view->ShowFoundMatch(TextMatch{at, 3});
    EXPECT_EQ(view->SelStart(), at);
    EXPECT_EQ(view->SelLength(), 3);
    EXPECT_EQ(RowOf(at), (rows - 1) / 2);
}
