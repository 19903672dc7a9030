#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <vector>

// The bidirectional controls (U+200E, U+200F, U+061C, U+202A to U+202E, U+2066 to U+2069) are
// invisible and reorder the text around them: "invoice\u202Etxt.exe" reads "invoiceexe.txt", the
// trick behind spoofed file names in logs. The view draws each of them as a mark of its own, an
// arrow that is neutral in direction, so the text reads in the order the file holds it. Only the
// drawing changes: the document, caret offsets, find and copy keep the controls, and a mark is
// one UTF-16 unit, as its control is.

// The mark drawn for unit, or 0 when unit is no bidirectional control: harpoons for the marks
// (LRM, RLM, ALM), dashed arrows for the embeddings (LRE, RLE), paired arrows for the overrides
// (LRO, RLO), white arrows for the isolates (LRI, RLI, FSI), down arrows for their ends (PDF,
// PDI). O(1).
char16_t DirectionControlMark(char16_t unit);

// Replaces each bidirectional control of text by its mark and returns the positions replaced, in
// order. O(length), one compare a unit for text below U+061C.
std::vector<int> ShowDirectionControls(QString& text);

// Ranges that draw the marks at positions (as ShowDirectionControls gave them) in colour, a run of
// adjacent marks in one range.
QList<QTextLayout::FormatRange> DirectionMarkFormats(const std::vector<int>& positions, const QColor& colour);

// The colour marks are drawn in: halfway from text to the background, so a mark is seen but does
// not read as the file's text.
QColor QuietColour(const QColor& text, const QColor& background);
