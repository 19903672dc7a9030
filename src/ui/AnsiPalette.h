#pragma once

#include "AnsiEscapes.h"

#include <QColor>
#include <QList>
#include <QTextLayout>

#include <vector>

// The colours escape sequences name, as the view draws them. The sixteen named colours come in
// two sets, one for a light window and one for a dark one (chosen by the base colour's
// lightness), each readable as text on its window: a dark window's black is a grey that shows, a
// light window's white and yellows are deepened. The colour cube (16-231) and the grey ramp
// (232-255) are xterm's; 24-bit colours are drawn as they are.

// Whether base, the view's background, counts as a dark window.
bool IsDarkBase(const QColor& base);

// The palette entry index (0-255; taken modulo 256) on a dark or a light window.
QColor AnsiPaletteColour(int index, bool dark);

// The colour colour names on a dark or a light window; invalid for the default colour.
QColor AnsiColourOn(const AnsiColour& colour, bool dark);

// How a style is drawn over text of colour text on base: its colours (inverse swaps them, a
// default one taking text or base), faint text mixed towards the background, bold, italic and
// underline as the font's. Only what the style sets is set in the format.
QTextCharFormat AnsiFormat(const AnsiStyle& style, const QColor& text, const QColor& base);

// Adds to formats the runs that fall in units [from, from + length) of a line's shown text, as
// ranges from from, clipped to it. Appended before a line's rule colours and its selection, they
// are drawn under them: QTextLayout merges ranges in order, the later over the earlier. Costs a
// binary search and a format for each run in the span.
void AddAnsiFormats(QList<QTextLayout::FormatRange>& formats, const std::vector<AnsiRun>& runs, qsizetype from,
                    qsizetype length, const QColor& text, const QColor& base);
