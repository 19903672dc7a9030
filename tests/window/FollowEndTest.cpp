#include "WindowFixture.h"

#include "FollowBanner.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <functional>

namespace {

// A log of count lines from first on, each long enough to read as a log line.
QByteArray LogLines(int first, int count) {
    QByteArray lines;
    for (int k = first; k < first + count; ++k)
        lines += "2026/12/17 12:00:00.000 INFO worker " + QByteArray::number(k).rightJustified(5, '0') + " did it\n";
    return lines;
}

QPoint PointAt(TextView& view, qint64 offset) {
    const QRect caret = view.OffsetRect(offset);
    return QPoint(caret.x() + 2, caret.center().y());
}

void Mouse(TextView& view, QEvent::Type type, QPoint point, quint64 timestamp) {
    const bool down = type != QEvent::MouseButtonRelease;
    QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), Qt::LeftButton,
                      down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(view.viewport(), &event);
}

void TripleClick(TextView& view, QPoint point) {
    for (quint64 i = 0; i < 3; ++i) {
        Mouse(view, QEvent::MouseButtonPress, point, 10'000 + 10 * i);
        if (i == 1) Mouse(view, QEvent::MouseButtonDblClick, point, 10'000 + 10 * i);
        Mouse(view, QEvent::MouseButtonRelease, point, 10'001 + 10 * i);
    }
}

void WheelUp(TextView& view) {
    const QPoint centre = view.viewport()->rect().center();
    QWheelEvent event(centre, view.viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 360), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

// The view as the user left it: caret, selection and the line at the top.
struct Place {
    qint64 selStart, selLength;
    int top;
    bool operator==(const Place&) const = default;
};

Place PlaceOf(TextView& view) {
    return {view.SelStart(), view.SelLength(), view.verticalScrollBar()->value()};
}

}  // namespace

// With caret-to-end on (the default), a reader who leaves the end of a busy log keeps the caret,
// the selection and the view through every load, is told how many lines came meanwhile, and
// comes back to a follow of the end with Ctrl+End or a click on the banner.
TEST_F(WindowTest, LeavingTheEndOfAFollowedLogHoldsTheViewUntilTheUserComesBack) {
    struct Case {
        const char* name;
        std::function<void(TextView&)> leave;
        QString selected;  // what Ctrl+C copies after the loads
        bool byBanner;     // resumed by a click on the banner instead of Ctrl+End
    };
    const Case cases[] = {
        {"Page Up", [](TextView& v) { QTest::keyClick(&v, Qt::Key_PageUp); }, {}, false},
        {"the wheel", [](TextView& v) { WheelUp(v); }, {}, true},
        {"the scroll bar",
         [](TextView& v) { v.verticalScrollBar()->setValue(v.verticalScrollBar()->value() - 30); },
         {},
         false},
        {"a triple-click on a line above",
         [](TextView& v) { TripleClick(v, PointAt(v, v.Document()->LineCharStart(v.LineCount() - 3) + 4)); },
         QString::fromLatin1(LogLines(197, 1)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("busy.log", LogLines(0, 200));
        TForm1& f = Start({"busy.log"});
        f.show();
        f.resize(600, 300);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        TextView& view = *f.Memo1;
        ASSERT_TRUE(view.ShowsLastLine());

        c.leave(view);
        const Place left = PlaceOf(view);
        ASSERT_FALSE(f.Session().Following());
        for (int k = 1; k <= 5; ++k) {
            Write("busy.log", LogLines(0, 200 + 10 * k), March2005 + 2 * k);
            f.Timer1Timer();
            Loaded();
            EXPECT_EQ(PlaceOf(view), left) << "load " << k;
        }
        EXPECT_EQ(view.LineCount(), 250);
        EXPECT_TRUE(f.FollowBanner1->isVisible());
        EXPECT_EQ(f.FollowBanner1->Text(), QString::fromUtf16(u"追従を一時停止中: 新しい行 50 (Ctrl+End で再開)"));
        QApplication::clipboard()->clear();
        f.mnuCopyClick();
        Loaded();
        EXPECT_EQ(QApplication::clipboard()->text(), c.selected);

        if (c.byBanner) {
            QTest::mouseClick(f.FollowBanner1, Qt::LeftButton);
        } else {
            QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
            Loaded();
        }
        EXPECT_TRUE(f.Session().Following());
        EXPECT_FALSE(f.FollowBanner1->isVisible());
        Write("busy.log", LogLines(0, 260), March2005 + 20);
        f.Timer1Timer();
        Loaded();
        EXPECT_EQ(view.SelStart(), view.TextLength() - 2);  // the end of the last line
        EXPECT_TRUE(view.ShowsLastLine());
        EXPECT_TRUE(errors.isEmpty());
    }
}

// A paused follow starts again for the file that takes the name after it was gone, and for a
// file chosen again; with caret-to-end turned off there is nothing to resume and no banner.
TEST_F(WindowTest, AFileBackAfterItWasMissingIsFollowedAgain) {
    Write("busy.log", LogLines(0, 100));
    TForm1& f = Start({"busy.log"});
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    TextView& view = *f.Memo1;
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    Loaded();
    ASSERT_TRUE(f.FollowBanner1->isVisible());
    f.mnuCursorPositionLastClick();
    Loaded();
    EXPECT_FALSE(f.FollowBanner1->isVisible());
    f.mnuCursorPositionLastClick();  // turned on again: it follows from the next load
    EXPECT_FALSE(f.FollowBanner1->isVisible());
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    Loaded();
    ASSERT_FALSE(f.Session().Following());

    QFile::remove(Path("busy.log"));
    f.Timer1Timer();
    Loaded();
    Write("busy.log", LogLines(0, 120), March2005 + 10);
    f.Timer1Timer();
    Loaded();
    EXPECT_TRUE(f.Session().Following());
    EXPECT_EQ(view.SelStart(), view.TextLength() - 2);
    EXPECT_FALSE(f.FollowBanner1->isVisible());

    // Chosen again in the open dialog, the same file is shown from its end.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    Loaded();
    ASSERT_FALSE(f.Session().Following());
    openAnswer = Path("busy.log");
    f.mnuOpenClick();
    Loaded();
    EXPECT_TRUE(f.Session().Following());
    EXPECT_EQ(view.SelStart(), view.TextLength() - 2);
}
