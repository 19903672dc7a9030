#pragma once

#include "LineSource.h"
#include "TextDocument.h"

#include <map>
#include <vector>

// The view shows a line longer than TextPieceUnits as several pieces of at most that many
// characters each (a piece begins at the first character boundary at or after a multiple of
// TextPieceUnits), so no layout ever holds more than one piece. Pieces are numbered through the
// whole document; a line of ordinary length is one piece. Each function reads a LineSource, whose
// rows it takes for lines (the whole document, or a filter's rows: then pieces are numbered through
// the rows); the overloads for a TextDocument read it as DocumentLines.

struct PieceSpot {
    qint64 line;
    qint64 index;  // piece within the line
};

struct PieceBounds {
    qint64 byteStart;
    qint64 byteEnd;
    qint64 unitStart;  // characters from the line's start
    qint64 unitEnd;
};

// Pieces of line. O(1).
qint64 PiecesOfLine(const LineSource& lines, qint64 line);
qint64 PiecesOfLine(const TextDocument& document, qint64 line);
// Pieces of the whole document. O(1).
qint64 TotalPieces(const LineSource& lines);
qint64 TotalPieces(const TextDocument& document);
// Number of the first piece of line. O(log long lines).
qint64 FirstPieceOfLine(const LineSource& lines, qint64 line);
qint64 FirstPieceOfLine(const TextDocument& document, qint64 line);
// The line and the piece within it for a piece number (clamped to the document). O(log long lines).
PieceSpot LocatePiece(const LineSource& lines, qint64 piece);
PieceSpot LocatePiece(const TextDocument& document, qint64 piece);

// Where the pieces of long lines begin, found by a walk from the nearest start known before them
// (one found earlier, or a checkpoint of the document's) and kept for a few lines, so that
// scrolling through a line walks each part of it once, and a piece far into a line of gigabytes
// costs a walk of a megabyte or two. For one thread.
class PieceTables {
public:
    // Bounds of piece index of line. O(1) for short lines and for pieces found before; otherwise
    // a walk from the nearest known start (TextDocument::ByteOfUnit's cost at most).
    PieceBounds Bounds(const LineSource& lines, qint64 line, qint64 index);
    PieceBounds Bounds(const TextDocument& document, qint64 line, qint64 index);
    // The piece of line that shows the caret at unit (a piece boundary belongs to the piece it
    // starts).
    qint64 PieceOfUnit(const LineSource& lines, qint64 line, qint64 unit);
    qint64 PieceOfUnit(const TextDocument& document, qint64 line, qint64 unit);

    // The escape style (AnsiEscapes.h) in force where piece index of line begins: the end
    // style of the pieces before it read in order, plain without HidesEscapes and for a piece
    // further than kStyledWalk pieces past the last one whose style is known. Costs a read of
    // those pieces the first time.
    AnsiStyle StyleAt(const LineSource& lines, qint64 line, qint64 index);
    AnsiStyle StyleAt(const TextDocument& document, qint64 line, qint64 index);
    static constexpr qint64 kStyledWalk = 64;

    // Forgets every table (another document is shown).
    void Clear() { tables_.clear(); }
    // Keeps of line's table only the piece starts before byte (the line grew from there).
    void Trim(qint64 line, qint64 byte);

private:
    struct Start {
        qint64 byte;
        qint64 unit;
        AnsiGrammar grammar;  // where sequences stand at byte
        AnsiStyle style;      // when styled, the escape style in force at byte
        bool styled;
    };
    struct Table {
        qint64 line;
        // By piece index; piece 0 is always there.
        std::map<qint64, Start> starts;
        quint64 used;
    };

    Table& TableOf(const LineSource& lines, qint64 line);
    Start StartOf(const LineSource& lines, Table& table, qint64 index);

    std::vector<Table> tables_;
    quint64 clock_ = 0;
};
