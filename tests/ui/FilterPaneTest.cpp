#include "FilterPane.h"
#include "FilteredLines.h"
#include "TextDocument.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace {

// A pane over lines 1, 3, 5 … of a document of lines "line 0" … "line 9".
class FilterPaneViewTest : public ::testing::Test {
protected:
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
    EXPECT_EQ(pane.CurrentRow(), 0);
    EXPECT_EQ(pane.SelectedText(), "line 1");
    QTest::keyClick(&pane, Qt::Key_End);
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
    pane.LinesChanged(2);
    EXPECT_EQ(pane.CurrentRow(), 1);
    EXPECT_EQ(pane.SelectedText(), "line 3");
    lines.DropFrom(LineNumber(0));
    pane.LinesChanged(0);
    EXPECT_EQ(pane.CurrentRow(), -1);
    EXPECT_TRUE(pane.SelectedText().isEmpty());
    // Rows coming back make the first one current.
    lines.Append(LineNumber(2), CharOffset(6));
    pane.LinesChanged(0);
    EXPECT_EQ(pane.CurrentRow(), 0);
    EXPECT_EQ(pane.SelectedText(), "line 2");
}
