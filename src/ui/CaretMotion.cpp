/*
 * Computes where the caret lands for key moves and selecting clicks over a view's rows. Each
 * function first maps the offset to its line through the LineSource. For moves inside a line, it
 * finds the piece holding the offset with Locate and asks that piece's QTextLayout for the next or
 * previous cursor position. Word moves and RunAt then look into neighbouring pieces of the same
 * line, so a run split between pieces counts as one. A line break counts as two offsets. RunAt and
 * LineSpanAt read decoded text and line bounds without laying anything out.
 */
#include "CaretMotion.h"

#include "CharacterRuns.h"

#include <algorithm>

qint64 NextCaretPosition(ViewRows& rows, qint64 offset, bool words) {
    const LineSource& d = rows.Lines();
    PieceLayouts& layouts = rows.Layouts();
    const LineNumber line = d.LineOfOffset(CharOffset(offset));
    // The line's last caret offset, just before its break.
    const qint64 lineEnd = (d.LineCharStart(line) + d.LineUnits(line)).get();
    if (offset >= lineEnd)
        return line.get() + 1 < d.LineCount().get() ? d.LineCharStart(line + LineNumber(1)).get() : offset;
    const CaretSpot spot = rows.Locate(offset);
    const auto shown = layouts.Piece(spot.piece);
    // The offset within the piece, which is what QTextLayout's cursor positions count.
    const int position = int(offset - shown->offset);
    const QString& text = shown->layout.text();
    const int next =
        shown->layout.nextCursorPosition(position, words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    // A word that goes on into the next piece is one word: its end is there.
    if (words && next == text.size() && !shown->endsLine) {
        const auto after = layouts.Piece(spot.piece + 1);
        const QString& rest = after->layout.text();
        const CharacterKind kind = KindBefore(text, text.size());
        // Only letter-like kinds join across pieces; a space or an Other character at the seam
        // ends the word at this piece's end.
        if (kind != CharacterKind::Other && kind != CharacterKind::Blank && KindAt(rest, 0) == kind)
            return after->offset + after->layout.nextCursorPosition(0, QTextLayout::SkipWords);
    }
    return shown->offset + next;
}

qint64 PreviousCaretPosition(ViewRows& rows, qint64 offset, bool words) {
    const LineSource& d = rows.Lines();
    PieceLayouts& layouts = rows.Layouts();
    const LineNumber line = d.LineOfOffset(CharOffset(offset));
    const qint64 lineStart = d.LineCharStart(line).get();
    // Steps back over the two-unit break: a line starting at 10 sends the caret to 8, the previous
    // line's end.
    if (offset <= lineStart) return line.get() > 0 ? lineStart - 2 : offset;
    const CaretSpot spot = rows.Locate(offset);
    qint64 piece = spot.piece;
    auto shown = layouts.Piece(piece);
    int position = int(offset - shown->offset);
    // Because offset is past lineStart here, position 0 can only be the start of a piece that is
    // not the line's first.
    if (position == 0) {
        // The first character of a later piece of a long line: step back into the piece before.
        shown = layouts.Piece(--piece);
        position = shown->layout.text().size();
    }
    const int previous =
        shown->layout.previousCursorPosition(position, words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    // A word that began in the piece before is one word: its start is there.
    if (words && previous == 0 && shown->offset > lineStart) {
        const auto before = layouts.Piece(piece - 1);
        const QString& head = before->layout.text();
        const CharacterKind kind = KindAt(shown->layout.text(), 0);
        if (kind != CharacterKind::Other && kind != CharacterKind::Blank && KindBefore(head, head.size()) == kind)
            return before->offset + before->layout.previousCursorPosition(head.size(), QTextLayout::SkipWords);
    }
    return shown->offset + previous;
}

qint64 RowEdge(ViewRows& rows, qint64 offset, bool end) {
    const LineSource& d = rows.Lines();
    // Without wrapping a line's row edges are its start and its start plus its units, so no layout
    // is needed.
    if (!rows.Wraps()) {
        // One row a line, whatever pieces it is laid out in.
        const LineNumber line = d.LineOfOffset(CharOffset(offset));
        return d.LineCharStart(line).get() + (end ? d.LineUnits(line).get() : 0);
    }
    const CaretSpot spot = rows.Locate(offset);
    const auto shown = rows.Layouts().Piece(spot.piece);
    const QTextLine row = shown->layout.lineAt(spot.row.row);
    // A row the layout lacks falls back to the piece's start.
    if (!row.isValid()) return shown->offset;
    if (!end) return shown->offset + row.textStart();
    int position = row.textStart() + row.textLength();
    // Only a row followed by another in the piece can have wrapped; for a row "abc " starting at 0
    // with length 4 the end is 3, before the space.
    if (row.lineNumber() + 1 < shown->layout.lineCount() && row.textLength() > 0 &&
        shown->layout.text().at(position - 1).isSpace()) {
        --position;
    }
    return shown->offset + position;
}

std::pair<qint64, qint64> RunAt(ViewRows& rows, qint64 offset) {
    const LineSource& d = rows.Lines();
    const qint64 line = d.LineOfOffset(CharOffset(offset)).get();
    const qint64 lineStart = d.LineCharStart(LineNumber(line)).get();
    const qint64 units = d.LineUnits(LineNumber(line)).get();
    // An empty line has no character to take a kind from, so the run is empty at offset.
    if (units == 0) return {offset, offset};
    PieceTables& tables = rows.Layouts().Tables();
    const qint64 pieces = PiecesOfLine(d, line);
    auto textOf = [&](qint64 index, PieceBounds* bounds) {
        *bounds = tables.Bounds(d, line, index);
        return d.DecodeBytes(ByteOffset(bounds->byteStart), ByteOffset(bounds->byteEnd));
    };
    // The unit is clamped to the line's end; there the piece holding the last character is used,
    // so the caret's left neighbour decides the run.
    const qint64 unit = std::min(offset - lineStart, units);
    // At the line's end the run is that of the character before it.
    qint64 index = tables.PieceOfUnit(d, line, unit == units ? units - 1 : unit);
    PieceBounds bounds;
    const QString text = textOf(index, &bounds);
    // RunAround works on offsets within the piece; the bounds' unitStart turns them back into
    // offsets within the line.
    const RunBounds run = RunAround(text, unit - bounds.unitStart);
    qint64 start = bounds.unitStart + run.start;
    qint64 end = bounds.unitStart + run.end;
    const CharacterKind kind = KindAt(text, run.start);
    // Runs of Other characters stay inside their piece.
    if (kind != CharacterKind::Other) {
        // The walk goes back only while the run still reaches the start of the piece after
        // `before`, and stops at the first piece whose last character is of another kind.
        for (qint64 before = index - 1; before >= 0 && start == tables.Bounds(d, line, before + 1).unitStart;
             --before) {
            PieceBounds b;
            const QString head = textOf(before, &b);
            if (KindBefore(head, head.size()) != kind) break;
            start = b.unitStart + RunAround(head, head.size()).start;
        }
        // The walk forward mirrors it: it goes on only while the run ends exactly where the next
        // piece starts.
        for (qint64 after = index + 1; after < pieces && end == tables.Bounds(d, line, after).unitStart; ++after) {
            PieceBounds b;
            const QString rest = textOf(after, &b);
            if (KindAt(rest, 0) != kind) break;
            end = b.unitStart + RunAround(rest, 0).end;
        }
    }
    return {lineStart + start, lineStart + end};
}

std::pair<qint64, qint64> LineSpanAt(const LineSource& d, qint64 offset) {
    const LineNumber line = d.LineOfOffset(CharOffset(offset));
    // With its line break, as the text views of the desktop select a line.
    const CharOffset end = line.get() + 1 < d.LineCount().get() ? d.LineCharStart(line + LineNumber(1))
                                                                : d.LineCharStart(line) + d.LineUnits(line);
    return {d.LineCharStart(line).get(), end.get()};
}
