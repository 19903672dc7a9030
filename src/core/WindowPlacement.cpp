#include "WindowPlacement.h"

namespace {

// The screen a window is brought back onto is the one the user sees most of it on, so a window
// that only strays over an edge stays on its own monitor; with none of it visible anywhere, the
// first screen is the only guess left.
const QRect& HomeScreen(const QRect& window, const QList<QRect>& screens) {
    const QRect* home = &screens.constFirst();
    qint64 homeArea = 0;
    for (const QRect& screen : screens) {
        const QRect shared = screen.intersected(window);
        const qint64 area = qint64(shared.width()) * shared.height();
        if (area > homeArea) {
            home = &screen;
            homeArea = area;
        }
    }
    return *home;
}

}  // namespace

QRect PlaceOnScreen(const QRect& wanted, const QList<QRect>& screens) {
    int maxWidth = 1 << 15;
    int maxHeight = 1 << 15;
    if (!screens.isEmpty()) {
        maxWidth = 0;
        maxHeight = 0;
        for (const QRect& screen : screens) {
            maxWidth = qMax(maxWidth, screen.width());
            maxHeight = qMax(maxHeight, screen.height());
        }
        maxWidth = qMax(maxWidth, MinWindowWidth);
        maxHeight = qMax(maxHeight, MinWindowHeight);
    }
    // Far-off coordinates are cut first, so no edge computed below can overflow.
    constexpr int far = 1 << 20;
    const QPoint origin(qBound(-far, wanted.left(), far), qBound(-far, wanted.top(), far));
    QRect placed(origin, QSize(qBound(MinWindowWidth, wanted.width(), maxWidth),
                               qBound(MinWindowHeight, wanted.height(), maxHeight)));
    if (screens.isEmpty()) return placed;
    const QRect& home = HomeScreen(placed, screens);
    // A window sized for a larger monitor is cut to the one it lands on, or an edge stays hidden.
    placed.setSize(QSize(qMin(placed.width(), qMax(home.width(), MinWindowWidth)),
                         qMin(placed.height(), qMax(home.height(), MinWindowHeight))));
    // Only as far as needed, so a window that already fits keeps the place the user gave it; on a
    // screen smaller than the minimum window the top left corner, with the menu, stays visible.
    const int left = qBound(home.left(), placed.left(), qMax(home.left(), home.right() - placed.width() + 1));
    const int top = qBound(home.top(), placed.top(), qMax(home.top(), home.bottom() - placed.height() + 1));
    placed.moveTo(left, top);
    return placed;
}
