/*
 * Drives a TextView holding 100 short lines and records its ReaderMoved signal, which tells a
 * window following the end what the user did. In the first test every case starts from the caret
 * and the view at the end, runs one action and compares the moves told, in order, with the
 * expected list. Further tests check CaretOnLastLine and ShowsLastLine near the text's end, and
 * that ScrollCaretRow only ever scrolls up or down.
 */
#include "TextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <vector>

namespace {

class ReaderMovesTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<TextView>();
        view->resize(400, 200);
        view->SetScrollBars(TextView::ScrollBars::Both);
        view->show();
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QByteArray text;
        for (int k = 0; k < 100; ++k) text += "line " + QByteArray::number(k) + "\n";
        view->SetDocument(TextDocument::FromBytes(text));
    }

    // The caret at the end and the end in view, as a followed log shows it.
    void AtTheEnd() {
        view->SetCaret(view->TextLength() - 1);
        view->ScrollCaret();
    }

    // Two pixels into the cell of the character after offset, at mid-height of its row, so a click
    // lands on that character; nothing is scrolled first.
    QPoint PointAt(qint64 offset) {
        const QRect caret = view->OffsetRect(offset);
        return QPoint(caret.x() + 2, caret.center().y());
    }

    // One notch is 120 units of angle delta, and a positive count scrolls up; the pixel delta
    // stays empty, so only the angle is given.
    void Wheel(int notches) {
        const QPoint centre = view->viewport()->rect().center();
        QWheelEvent event(centre, view->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }

    qint64 LineStart(qint64 line) const { return view->Document()->LineCharStart(line); }

    std::unique_ptr<TextView> view;
};

}  // namespace

// What each of the user's moves tells a window that follows the end, and that the view's own
// moves made by a call tell nothing.
TEST_F(ReaderMovesTest, EachMoveOfTheUserIsToldOnceAndACallsMoveNever) {
    using M = ReaderMove;
    // The told list is every ReaderMove expected from act, in the order emitted; an empty list
    // means nothing may be told.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<ReaderMove> told;
    };
    const Case cases[] = {
        {"a caret set by a call",
         [&] {
             view->SetCaret(3);
             view->ScrollCaret();
         },
         {}},
        {"its row brought into view by a call",
         [&] {
             view->SetCaret(0);
             view->ScrollCaretRow();
         },
         {}},
        {"Up", [&] { QTest::keyClick(view.get(), Qt::Key_Up); }, {M::Key}},
        {"Page Up", [&] { QTest::keyClick(view.get(), Qt::Key_PageUp); }, {M::Key}},
        {"Shift+Home", [&] { QTest::keyClick(view.get(), Qt::Key_Home, Qt::ShiftModifier); }, {M::Key}},
        {"End", [&] { QTest::keyClick(view.get(), Qt::Key_End); }, {M::EndKey}},
        {"Ctrl+End", [&] { QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier); }, {M::EndKey}},
        {"Page Down", [&] { QTest::keyClick(view.get(), Qt::Key_PageDown); }, {M::EndKey}},
        {"a letter", [&] { QTest::keyClick(view.get(), Qt::Key_Q); }, {}},
        {"Ctrl+Up", [&] { QTest::keyClick(view.get(), Qt::Key_Up, Qt::ControlModifier); }, {M::ScrollUp}},
        // The empty line after the last break lies one row below a followed end; past it, nothing moves.
        {"Ctrl+Down twice",
         [&] {
             QTest::keyClick(view.get(), Qt::Key_Down, Qt::ControlModifier);
             QTest::keyClick(view.get(), Qt::Key_Down, Qt::ControlModifier);
         },
         {M::ScrollDown}},
        {"the wheel up", [&] { Wheel(1); }, {M::ScrollUp}},
        {"the wheel down, twice",
         [&] {
             // From the end, two notches down are expected to be told as a single ScrollDown.
             Wheel(-1);
             Wheel(-1);
         },
         {M::ScrollDown}},
        {"the wheel up, then down",
         [&] {
             // Up and then down are told as two moves, one per direction.
             Wheel(1);
             Wheel(-1);
         },
         {M::ScrollUp, M::ScrollDown}},
        {"the bar up",
         [&] { view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - 5); },
         {M::ScrollUp}},
        {"the bar sideways", [&] { view->horizontalScrollBar()->setValue(20); }, {}},
        {"a click",
         [&] { QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, PointAt(LineStart(95))); },
         {M::Click}},
        {"a drag",
         [&] {
             QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, PointAt(LineStart(95)));
             QTest::mouseMove(view->viewport(), PointAt(LineStart(97)));
             QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, PointAt(LineStart(97)));
         },
         {M::Click, M::Click}},
        {"a right click",
         [&] { QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, PointAt(3)); },
         {}},
        {"Select All", [&] { view->SelectAll(); }, {M::Select}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtTheEnd();
        // The spy is made after AtTheEnd, so only what act emits is recorded.
        QSignalSpy spy(view.get(), &TextView::ReaderMoved);
        // A right click opens the context menu; it is closed as soon as it shows.
        QTimer::singleShot(0, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        c.act();
        std::vector<ReaderMove> told;
        // The first argument of each recorded signal is the move.
        for (const QList<QVariant>& args : spy) told.push_back(args.at(0).value<ReaderMove>());
        EXPECT_EQ(told, c.told);
    }
}

// Where the user is, as those moves leave it: on the last line or above it, the end in view or not.
TEST_F(ReaderMovesTest, TheLastLineIsWhereACaretBeforeTheEndLands) {
    struct Case {
        const char* name;
        qint64 caret;
        bool onLastLine;
    };
    const qint64 end = view->TextLength();
    const Case cases[] = {
        {"at the end, after the last break", end, true},
        {"one before the end", end - 1, true},
        {"the start of the last line of text", LineStart(99), true},
        {"the line above", LineStart(99) - 1, false},
        {"the top", 0, false},
    };
    for (const Case& c : cases) {
        view->SetCaret(c.caret);
        EXPECT_EQ(view->CaretOnLastLine(), c.onLastLine) << c.name;
    }
    AtTheEnd();
    EXPECT_TRUE(view->ShowsLastLine());
    // One row up from the followed end is enough to lose the last line from view, and one row down
    // brings it back.
    QTest::keyClick(view.get(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_FALSE(view->ShowsLastLine());
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_TRUE(view->ShowsLastLine());
    // A text that fits in the view shows its last line at once, and the caret of a newly set
    // document is on that line.
    view->SetDocument(TextDocument::FromBytes("fits\n"));
    EXPECT_TRUE(view->ShowsLastLine());
    EXPECT_TRUE(view->CaretOnLastLine());
}

// A caret put at the end of a line wider than the view keeps the view's left edge.
TEST_F(ReaderMovesTest, ScrollCaretRowNeverScrollsSideways) {
    // Fifty short lines, then a line of 500 x's, with the caret put at its end, far to the right.
    QByteArray text;
    for (int k = 0; k < 50; ++k) text += "short\n";
    text += QByteArray(500, 'x') + "\n";
    view->SetDocument(TextDocument::FromBytes(text));
    view->SetCaret(view->TextLength() - 1);
    view->ScrollCaretRow();
    // The view scrolls down to the wide line but leaves the horizontal bar at 0 even though the
    // caret is off to the right.
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(view->ShowsLastLine());
    // Scrolled 40 sideways, bringing row 0 back moves the view only up: the horizontal value is
    // kept.
    view->horizontalScrollBar()->setValue(40);
    view->SetCaret(0);
    view->ScrollCaretRow();
    EXPECT_EQ(view->horizontalScrollBar()->value(), 40);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}
