#pragma once

#include <QList>
#include <QStringView>
#include <QTextLayout>

// Drawing a long row whole costs every glyph of it, though only a window's width of them shows:
// a piece of a long line is thousands of characters wide. These rules say which part of such a
// piece a paint draws; PieceLayouts lays that part out and keeps it between paints.

// A stretch of a piece's text, in UTF-16 code units from the piece's start.
struct UnitSpan {
    qint64 start = 0;
    qint64 end = 0;

    bool operator==(const UnitSpan&) const = default;
};

// Parts are whole blocks of this many units, so a small scroll draws the same part again.
inline constexpr qint64 DrawnBlockUnits = 256;
// At least this many units are drawn either side of those shown, so glyphs cut by the view's
// edges and shaping across the part's ends stay out of sight.
inline constexpr qint64 DrawnSlackUnits = 32;
// A piece this short is always drawn whole.
inline constexpr qint64 DrawnWholeUnits = 2 * DrawnBlockUnits;

// The part of a piece of length units to draw when its units [firstShown, endShown) reach into
// the view: the blocks holding them and DrawnSlackUnits either side, within [0, length); the
// whole piece when it is no longer than DrawnWholeUnits. O(1).
UnitSpan DrawnSpan(qint64 length, qint64 firstShown, qint64 endShown);

// Whether text must be drawn whole: right-to-left characters or bidirectional controls reorder
// a row as a whole, so a part of it cannot be drawn on its own. O(length), one compare a unit
// for text below U+0590.
bool NeedsWholeDraw(QStringView text);

// formats, given from a piece's start, as ranges from the start of its part span: cut to the
// part, those outside it left out.
QList<QTextLayout::FormatRange> FormatsOfPart(const QList<QTextLayout::FormatRange>& formats, UnitSpan span);
