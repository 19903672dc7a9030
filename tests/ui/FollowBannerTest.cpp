/*
 * Checks the banner a TextView hosts: hidden until given text, then placed inside the viewport at
 * its foot and centred whichever scroll bars are on, passing wheel turns to the text beneath, and
 * emitting Clicked for the left button only. One view and one banner go through these steps in
 * order, so the scroll and click checks run on the banner as last placed.
 */
#include "FollowBanner.h"
#include "TextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

// The banner floats at the foot of the text area, centred, whatever takes room from that area,
// and a click on it is told.
TEST(FollowBanner, SitsAtTheFootOfTheTextAndTellsAClick) {
    auto view = std::make_unique<TextView>();
    view->resize(500, 300);
    view->SetScrollBars(TextView::ScrollBars::None);
    auto* banner = new FollowBanner(view.get());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    EXPECT_FALSE(banner->isVisible());

    const QString text = QString::fromUtf16(u"追従を一時停止中: 新しい行 123 (Ctrl+End で再開)");
    banner->ShowText(text);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->Text(), text);
    // Each setting of the bars reshapes the viewport, and the banner's geometry is read right
    // after the switch, so it must follow the new area without another ShowText.
    for (const TextView::ScrollBars bars : {TextView::ScrollBars::None, TextView::ScrollBars::Both}) {
        view->SetScrollBars(bars);
        const QRect area = view->viewport()->geometry();
        const QRect placed = banner->geometry();
        SCOPED_TRACE(int(bars));
        EXPECT_TRUE(area.contains(placed));
        EXPECT_LE(std::abs(placed.center().x() - area.center().x()), 1);
        // Near the foot: the gap below the banner is at most its own height.
        EXPECT_LE(area.bottom() - placed.bottom(), placed.height());
        EXPECT_GT(placed.width(), QFontMetrics(banner->font()).horizontalAdvance(text));
    }

    // The wheel over the banner scrolls the text beneath.
    QByteArray lines;
    for (int k = 0; k < 100; ++k) lines += "line\n";
    view->SetDocument(TextDocument::FromBytes(lines));
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    const int bottom = view->verticalScrollBar()->value();
    const QPoint middle = banner->rect().center();
    // A positive angle delta of 120, one notch, scrolls up, so from the bottom the scroll value
    // must drop.
    QWheelEvent wheel(middle, banner->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(banner, &wheel);
    EXPECT_LT(view->verticalScrollBar()->value(), bottom);

    QSignalSpy clicked(banner, &FollowBanner::Clicked);
    QTest::mouseClick(banner, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // A right click is not told: the count stays at one.
    QTest::mouseClick(banner, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 1);
    banner->hide();
    EXPECT_FALSE(banner->isVisible());
}
