#pragma once

#include "ViewRows.h"

#include <utility>

// Where the caret goes by the keys and the clicks that select, over the rows of a view. Offsets
// are valid caret offsets of the rows' text (line breaks counted as two).

// The caret position after offset: the next character (or, with words, the end of the word; a
// word that goes on into the next piece of a long line is one word), the next line's start at a
// line's end, offset itself at the text's end.
qint64 NextCaretPosition(ViewRows& rows, qint64 offset, bool words);
// The caret position before offset, as NextCaretPosition the other way: the previous line's end
// at a line's start, offset itself at the text's start.
qint64 PreviousCaretPosition(ViewRows& rows, qint64 offset, bool words);
// The start (or end) of the row that shows offset: without wrapping, of its line. A row that
// wrapped at a space ends before that space.
qint64 RowEdge(ViewRows& rows, qint64 offset, bool end);
// The run of one kind of character around offset (a word, kanji, hiragana, katakana, full-width
// letters and digits; see CharacterRuns.h), walked through the pieces of its line as far as it
// goes, decoded but never laid out: [start, end); empty on an empty line.
std::pair<qint64, qint64> RunAt(ViewRows& rows, qint64 offset);
// The line at offset with its line break (the last line without one): [start, end).
std::pair<qint64, qint64> LineSpanAt(const LineSource& lines, qint64 offset);
