/*
 * Computes the context rows and the view's top offset for a jump.
 */
#include "JumpContext.h"

#include <algorithm>

int JumpContextRows(int fullRows) {
    // For 8 full rows this gives (8-1)/2 = 3; for 4 rows it gives 1; for 1 row it gives 0.
    return std::clamp((fullRows - 1) / 2, 0, 3);
}

std::optional<qint64> JumpTopAbove(std::optional<qint64> rowsFromTop, int fullRows) {
    fullRows = std::max(1, fullRows);
    const qint64 context = JumpContextRows(fullRows);
    // A target two screens or more below, or more than a screen above, counts as far.
    const bool far = !rowsFromTop || *rowsFromTop < -fullRows || *rowsFromTop >= 2 * qint64(fullRows);
    if (far) return (fullRows - 1) / 2;
    if (*rowsFromTop < context) return context;
    if (*rowsFromTop > fullRows - 1 - context) return fullRows - 1 - context;
    return std::nullopt;
}
