#include "WindowFixture.h"

#include <QTest>

namespace {

enum class Reload { Append, Rewrite, DragAppend, HoldAppend };

// The caret's place at offset: where a press or a drag puts the caret at offset.
QPoint PointAt(TextView& view, qint64 offset) {
    const QRect caret = view.OffsetRect(offset);
    return QPoint(caret.x(), caret.center().y());
}

}  // namespace

// What a reload does to the user's selection, in both follow modes: an append keeps it, a rewrite
// drops it. With caret-to-end on, a selection pauses the follow, so the reload does as with it off;
// a reload while the button is held on the last line shows the new text at once but moves the
// caret to the end only when the button is released.
TEST_F(WindowTest, AReloadKeepsOrMovesTheSelectionAsTheFollowModeSays) {
    const QByteArray first = "alpha beta\r\ngamma\r\n";
    const QByteArray grown = first + "delta\r\n";
    const QByteArray rewritten = "zeta\r\n";
    struct Case {
        bool follow;
        Reload reload;
        qint64 selStart, selLength;            // after the reload
        qint64 releasedStart, releasedLength;  // after the button is released (drags only)
    };
    // Caret-to-end puts the caret one character before the end, which inside the last line
    // break is the end of the last line.
    const qint64 grownEnd = 24;
    const Case cases[] = {
        {false, Reload::Append, 0, 5, 0, 0},
        {false, Reload::Rewrite, 0, 0, 0, 0},
        {false, Reload::DragAppend, 0, 5, 0, 8},  // the drag goes on over the grown text
        {false, Reload::HoldAppend, 14, 0, 14, 0},
        {true, Reload::Append, 0, 5, 0, 0},
        {true, Reload::Rewrite, 0, 0, 0, 0},
        {true, Reload::DragAppend, 0, 5, 0, 8},
        {true, Reload::HoldAppend, 14, 0, grownEnd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "follow " << c.follow << " reload " << int(c.reload));
        form.reset();  // it saves its settings when it goes
        Write("kelmora.ini", c.follow ? "[Form]\r\nCursorPositionLast=1\r\n" : "[Form]\r\nCursorPositionLast=0\r\n");
        Write("a.log", first);
        TForm1& f = Start({"a.log"});
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        TextView& view = *f.Memo1;
        QWidget* area = view.viewport();
        const bool drag = c.reload == Reload::DragAppend;
        // Held in "gamma", the last line, where caret-to-end puts the caret.
        const bool hold = c.reload == Reload::HoldAppend;
        if (drag) {
            QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, PointAt(view, 0));
            QTest::mouseMove(area, PointAt(view, 5));
        } else if (hold) {
            QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, PointAt(view, 14));
        } else {
            view.SetCaret(0);
            for (int i = 0; i < 5; ++i) QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
            Loaded();
        }
        if (!hold) {
            ASSERT_EQ(view.SelectedText(), "alpha");
        }

        Write("a.log", c.reload == Reload::Rewrite ? rewritten : grown, March2005 + 10);
        f.Timer1Timer();
        Loaded();
        EXPECT_EQ(view.Text(), QString(c.reload == Reload::Rewrite ? rewritten : grown).replace("\r\n", "\n"));
        EXPECT_EQ(view.SelStart(), c.selStart);
        EXPECT_EQ(view.SelLength(), c.selLength);
        if (drag || hold) {
            const qint64 releasedAt = drag ? 8 : 14;
            if (drag) QTest::mouseMove(area, PointAt(view, releasedAt));
            QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, PointAt(view, releasedAt));
            EXPECT_EQ(view.SelStart(), c.releasedStart);
            EXPECT_EQ(view.SelLength(), c.releasedLength);
        }
        EXPECT_TRUE(errors.isEmpty());
    }
}
