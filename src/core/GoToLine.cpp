#include "GoToLine.h"

#include <algorithm>

std::optional<qint64> LineToGoTo(QStringView typed, qint64 lines) {
    const QStringView text = typed.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const qint64 last = std::max<qint64>(1, lines);
    qint64 number = 0;
    for (const QChar c : text) {
        int digit = -1;
        if (c >= u'0' && c <= u'9') digit = c.unicode() - u'0';
        if (c >= u'\uFF10' && c <= u'\uFF19') digit = c.unicode() - u'\uFF10';
        if (digit < 0) return std::nullopt;
        // Past the last line it no longer matters how far: the number stops growing there.
        number = std::min(number * 10 + digit, last + 1);
    }
    if (number == 0) return std::nullopt;
    return std::min(number, last) - 1;
}
