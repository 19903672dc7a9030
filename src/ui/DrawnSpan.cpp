/*
 * Decides which stretch of a long text piece a paint lays out, and whether the piece must be drawn
 * whole instead. It also moves format ranges given from the piece's start onto that stretch.
 * DrawnSpan rounds the shown units out to whole blocks plus slack. NeedsWholeDraw scans for
 * characters that reorder a row. FormatsOfPart clips each range to the chosen span and rebases it.
 */
#include "DrawnSpan.h"

#include <QChar>

#include <algorithm>

UnitSpan DrawnSpan(qint64 length, qint64 firstShown, qint64 endShown) {
    if (length <= DrawnWholeUnits) return {0, length};
    // Worked example: length 10000 with units [1000, 1100) shown gives from 968 and to 1132. Those
    // round out to blocks 768 and 1280, so the span is [768, 1280). from is kept at 0 or above
    // near the piece's start.
    const qint64 from = std::max<qint64>(0, firstShown - DrawnSlackUnits);
    // Taking the larger of from and endShown means a shown range that is empty or ends before from
    // still gives to beyond from.
    const qint64 to = std::max<qint64>(from, endShown) + DrawnSlackUnits;
    const qint64 start = std::min(length, from / DrawnBlockUnits * DrawnBlockUnits);
    const qint64 end = std::min(length, (to + DrawnBlockUnits - 1) / DrawnBlockUnits * DrawnBlockUnits);
    return {start, std::max(start, end)};
}

bool NeedsWholeDraw(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Below Hebrew, only the C1 and Latin ranges: all left to right or neutral.
        if (unit < 0x0590) continue;
        char32_t code = unit;
        // Only a proper high and low pair is joined and skipped past. A lone surrogate is looked
        // up as the unit itself.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(unit, text[++i].unicode());
        switch (QChar::direction(code)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI: return true;
        default: break;
        }
    }
    return false;
}

QList<QTextLayout::FormatRange> FormatsOfPart(const QList<QTextLayout::FormatRange>& formats, UnitSpan span) {
    QList<QTextLayout::FormatRange> part;
    part.reserve(formats.size());
    for (const QTextLayout::FormatRange& range : formats) {
        const qint64 from = std::max<qint64>(range.start, span.start);
        // The end is summed in qint64, so start + length of an int range cannot overflow. Example:
        // a range at 700 of length 100 with span [768, 1280) becomes {0, 32}. A range wholly
        // before 768 is skipped.
        const qint64 to = std::min<qint64>(qint64(range.start) + range.length, span.end);
        if (from >= to) continue;
        part.append({int(from - span.start), int(to - from), range.format});
    }
    return part;
}
