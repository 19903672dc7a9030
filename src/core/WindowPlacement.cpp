#include "WindowPlacement.h"

#include <algorithm>

namespace {

constexpr int VisibleWidth = 64;
constexpr int VisibleHeight = 32;

bool UsablyVisible(const QRect& window, const QList<QRect>& screens) {
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
        const QRect shared = screen.intersected(window);
        return shared.width() >= qMin(VisibleWidth, window.width()) &&
               shared.height() >= qMin(VisibleHeight, window.height());
    });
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
    if (screens.isEmpty() || UsablyVisible(placed, screens)) return placed;
    const QRect& home = screens.constFirst();
    const int left = qBound(home.left(), placed.left(), qMax(home.left(), home.right() - placed.width() + 1));
    const int top = qBound(home.top(), placed.top(), qMax(home.top(), home.bottom() - placed.height() + 1));
    placed.moveTo(left, top);
    return placed;
}
