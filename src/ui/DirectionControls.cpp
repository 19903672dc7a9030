/*
 * Makes invisible bidirectional controls visible. It swaps each control for an arrow mark in place
 * and returns their positions. It then turns those positions into format ranges of one quiet
 * colour for the layout.
 */
#include "DirectionControls.h"

#include <QTextCharFormat>

char16_t DirectionControlMark(char16_t unit) {
    switch (unit) {
    case 0x200E: return u'\u21C0';  // LRM ⇀
    case 0x200F: return u'\u21BC';  // RLM ↼
    case 0x061C: return u'\u21BD';  // ALM ↽
    case 0x202A: return u'\u21E2';  // LRE ⇢
    case 0x202B: return u'\u21E0';  // RLE ⇠
    case 0x202C: return u'\u21E3';  // PDF ⇣
    case 0x202D: return u'\u21C9';  // LRO ⇉
    case 0x202E: return u'\u21C7';  // RLO ⇇
    case 0x2066: return u'\u21E8';  // LRI ⇨
    case 0x2067: return u'\u21E6';  // RLI ⇦
    case 0x2068: return u'\u21F3';  // FSI ⇳
    case 0x2069: return u'\u21E9';  // PDI ⇩
    default: return 0;
    }
}

std::vector<int> ShowDirectionControls(QString& text) {
    std::vector<int> positions;
    const qsizetype length = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < length; ++i) {
        // Every control handled is at or above U+061C, so lower units skip the switch.
        if (units[i] < 0x061C) continue;
        const char16_t mark = DirectionControlMark(units[i]);
        if (mark == 0) continue;
        positions.push_back(int(i));
    }
    // Only a text that holds a control is detached from the document's decoded copy.
    for (const int at : positions) text[at] = QChar(DirectionControlMark(text[at].unicode()));
    return positions;
}

QList<QTextLayout::FormatRange> DirectionMarkFormats(const std::vector<int>& positions, const QColor& colour) {
    QList<QTextLayout::FormatRange> formats;
    if (positions.empty()) return formats;
    QTextCharFormat format;
    format.setForeground(colour);
    for (const int at : positions) {
        // Positions arrive ascending, so neighbours merge: 3, 4, 5 and 9 give the ranges {3, 3}
        // and {9, 1}.
        if (!formats.isEmpty() && formats.back().start + formats.back().length == at)
            ++formats.back().length;
        else
            formats.append({at, 1, format});
    }
    return formats;
}

QColor QuietColour(const QColor& text, const QColor& background) {
    const QColor a = text.toRgb();
    const QColor b = background.toRgb();
    // Each channel is the midpoint, with the text's alpha: black on white gives mid grey.
    return QColor::fromRgbF((a.redF() + b.redF()) / 2, (a.greenF() + b.greenF()) / 2, (a.blueF() + b.blueF()) / 2,
                            a.alphaF());
}
