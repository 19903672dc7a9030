#include "FindBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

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

}  // namespace
