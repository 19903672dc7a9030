#include "FindBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// An open find bar alone in window, width pixels wide; null when the window never showed.
FindBar* OpenBarIn(QWidget& window, int width) {
    auto* column = new QVBoxLayout(&window);
    auto* bar = new FindBar(&window);
    column->addWidget(bar);
    window.resize(width, 100);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
    bar->Open();
    return bar;
}

// Esc typed in the field closes the bar even when the window holds a shortcut on Esc, which
// would otherwise take the key before the field sees it.
TEST(FindBarTest, EscapeInTheFieldClosesTheBarBeforeAnyWindowShortcut) {
    for (const bool windowShortcut : {false, true}) {
        SCOPED_TRACE(windowShortcut ? "with a window shortcut on Esc" : "without");
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* bar = new FindBar(&window);
        column->addWidget(bar);
        auto* escape = new QAction(&window);
        if (windowShortcut) escape->setShortcut(QKeySequence(Qt::Key_Escape));
        window.addAction(escape);
        QSignalSpy triggered(escape, &QAction::triggered);
        QSignalSpy closed(bar, &FindBar::Closed);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        bar->Open();
        QTest::keyClicks(bar->Needle(), "abc");
        ASSERT_TRUE(bar->Needle()->hasFocus());
        QTest::keyClick(bar->Needle(), Qt::Key_Escape);
        EXPECT_TRUE(bar->isHidden());
        EXPECT_EQ(closed.count(), 1);
        EXPECT_EQ(triggered.count(), 0);
        EXPECT_EQ(bar->Needle()->text(), "abc");
    }
}

// A note too long for the bar ends in an ellipsis, whole in its tool tip, and shows whole again
// once there is room; the bar still reports it whole.
TEST(FindBarTest, ALongNoteIsElidedAndWholeInItsToolTip) {
    QWidget window;
    FindBar* bar = OpenBarIn(window, 380);
    ASSERT_NE(bar, nullptr);
    const QString note = QStringLiteral("正規表現が正しくありません: ") + QString(200, u'x');
    bar->SetNote(note, true);
    QCoreApplication::processEvents();
    auto* label = bar->findChild<QLabel*>(QStringLiteral("findNote"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(window.width(), 380);
    EXPECT_TRUE(label->text().endsWith(u'…')) << label->text().toStdString();
    EXPECT_LT(label->text().size(), note.size());
    EXPECT_EQ(label->toolTip(), note);
    EXPECT_EQ(bar->NoteText(), note);

    bar->SetNote(QStringLiteral("短い"));
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text(), QStringLiteral("短い"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("短い"));
}

// In a bar with room to spare, the options read whole, drawn as a plain check box draws them:
// the style's text rectangle is a little narrower than the width the box asks for, and eliding
// to it cut "大文字と小文字を区別" at any width.
TEST(FindBarTest, OptionsWithRoomToSpareAreDrawnWhole) {
    QWidget window;
    FindBar* bar = OpenBarIn(window, 1200);
    ASSERT_NE(bar, nullptr);
    QCoreApplication::processEvents();
    const QList<QCheckBox*> options = bar->findChildren<QCheckBox*>();
    ASSERT_FALSE(options.isEmpty());
    for (QCheckBox* option : options) {
        SCOPED_TRACE(option->text().toStdString());
        ASSERT_GE(option->width(), option->sizeHint().width());
        QCheckBox plain(option->text(), &window);
        plain.setGeometry(option->geometry().translated(0, 200));
        plain.setChecked(option->isChecked());
        plain.show();
        EXPECT_EQ(option->grab().toImage(), plain.grab().toImage());
    }
}

// A count that grows while the bar has room shows whole at every step, never as "16…".
TEST(FindBarTest, AGrowingCountWithRoomToSpareReadsWhole) {
    QWidget window;
    FindBar* bar = OpenBarIn(window, 1200);
    ASSERT_NE(bar, nullptr);
    auto* label = bar->findChild<QLabel*>(QStringLiteral("findCount"));
    ASSERT_NE(label, nullptr);
    for (const char* count : {"0 件", "9 件", "16 件", "999 件", "1,000 件", "2,352,941 件"}) {
        bar->SetCount(QString::fromUtf8(count));
        QCoreApplication::processEvents();
        EXPECT_EQ(label->text(), QString::fromUtf8(count));
    }
}

}  // namespace
