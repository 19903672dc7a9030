#include "WindowFixture.h"

#include "FrameGate.h"
#include "PieceLayouts.h"

#include <QTest>

namespace {

QByteArray LogLines(int first, int count) {
    QByteArray lines;
    for (int k = first; k < first + count; ++k)
        lines += "2026/12/17 12:00:00.000 INFO worker " + QByteArray::number(k).rightJustified(5, '0') + " did it\n";
    return lines;
}

quint64 LayoutsOfAPaint(TextView& view) {
    const quint64 before = PieceLayouts::LayoutsMade();
    view.grab();
    return PieceLayouts::LayoutsMade() - before;
}

}  // namespace

// The window's check of an append hands the view the grown document and follows its end: the
// lines that did not change keep their layouts, whatever else the check updates (find, filter,
// change marks, status bar, the announcer).
TEST_F(WindowTest, AFollowedAppendLaysOutOnlyTheLinesItChanged) {
    Write("busy.log", LogLines(0, 200));
    TForm1& f = Start({"busy.log"});
    f.show();
    f.resize(600, 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    TextView& view = *f.Memo1;
    // Its repaints, a storm's checks with them, are drawn at the display's pace.
    EXPECT_NE(f.findChild<FrameGate*>(), nullptr);
    LayoutsOfAPaint(view);
    int lines = 200;
    for (int k = 1; k <= 3; ++k) {
        Write("busy.log", LogLines(0, lines + k), March2005 + 2 * k);
        f.Timer1Timer();
        Loaded();
        lines += k;
        ASSERT_EQ(view.LineCount(), lines);
        EXPECT_LE(LayoutsOfAPaint(view), quint64(k + 1)) << "append " << k;
    }
    EXPECT_TRUE(errors.isEmpty());
}
