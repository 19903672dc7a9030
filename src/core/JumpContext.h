#pragma once

#include <QtGlobal>

#include <optional>

// Where a view shows the target of a jump (a find match, the next change, a line asked for), as
// editors do: with a few rows of context above and below it, never on the edge of the view, and
// centred when it comes from farther than a screen away.

// The rows of context kept on either side of a target in a view of fullRows full rows: three,
// fewer in a view too low for them.
int JumpContextRows(int fullRows);

// How many rows above the target the view's top goes for a jump. rowsFromTop is the target's row
// counted from the top row shown (negative above it), or nothing when it lies more than a screen
// from the rows shown. Nothing when the target is on screen with its context already, so the view
// stays; the context rows when it is near above (or at the top), the last row but the context
// when it is near below; the middle row when it is far. The caller clamps the top to the text.
std::optional<qint64> JumpTopAbove(std::optional<qint64> rowsFromTop, int fullRows);
