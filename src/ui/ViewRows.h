#pragma once

#include "LineSource.h"
#include "PieceLayouts.h"
#include "TextDocument.h"

#include <optional>

// The text's margins in the view: pixels left of the first character, above the first row.
inline constexpr int kViewMarginX = 3;
inline constexpr int kViewMarginY = 1;

// A row of the view: a piece and a row within it; rows compare in text order. Without wrapping a
// row is a whole line, named by its first piece.
struct RowSpot {
    qint64 piece = 0;
    int row = 0;
    auto operator<=>(const RowSpot&) const = default;
};

// Where an offset is shown: the row, the x within the row and the piece that shows it.
struct CaretSpot {
    RowSpot row;
    qreal x = 0;
    qint64 piece = 0;
};

// The rows a view shows of a text, and which of them is at the top: moves by rows, the row and x
// of an offset, the offset at a row and x, and how far the top may go. It needs no widget: the
// view tells it how many full rows it has room for. The text is a LineSource (a document's lines,
// or a filter's rows, each then a "line" here); of it, it reads only the piece numbering
// (TotalPieces, FirstPieceOfLine, LocatePiece) and, through LineCount, LineOfOffset,
// LineCharStart and LineUnits, where lines and offsets meet; PieceLayouts does the decoding.
class ViewRows {
public:
    ViewRows();

    // Shows document (kept alive by the caller) from its top; drops every layout.
    void SetDocument(const TextDocument* document);
    // Shows the rows of lines (kept alive by the caller; null: an empty text) from the top; drops
    // every layout.
    void SetLines(const LineSource* lines);
    const LineSource& Lines() const { return *lines_; }
    // The line of the file that line (a row of the lines shown) shows: line itself for a
    // document's lines.
    qint64 FileLine(qint64 line) const { return rowsAreLines_ ? line : lines_->FileLine(LineNumber(line)).get(); }
    // Whether the lines shown are a document's own (row n is line n).
    bool RowsAreLines() const { return rowsAreLines_; }
    // The layouts the rows are made of (font, wrap width, the pieces laid out).
    PieceLayouts& Layouts() { return layouts_; }
    const PieceLayouts& Layouts() const { return layouts_; }
    bool Wraps() const { return layouts_.Wraps(); }

    // The full rows the view has room for (at least 1).
    void SetFullRows(int rows);
    int FullRows() const { return fullRows_; }

    // The first row shown.
    RowSpot Top() const { return top_; }
    // Puts the top at top, kept to a row of its piece and within [first row, MaxTop()].
    void SetTop(RowSpot top);

    // The row rows rows below from (above for negative), stopping at the text's first and last
    // rows. Lays out the pieces it passes: O(|rows|) when wrapped, O(log long lines) otherwise.
    RowSpot MoveRows(RowSpot from, qint64 rows);
    // The text's last row.
    RowSpot LastRow();
    // The lowest top: the one that shows the last row on the view's last full row (the first row
    // when the text fits).
    RowSpot MaxTop();
    // Rows from the top row down to row (negative above it), when within limit rows of it;
    // nothing when farther. O(limit) at most.
    std::optional<qint64> RowsFromTop(RowSpot row, qint64 limit);

    // The top that shows target with context for a jump (JumpContext.h), within the text's rows;
    // nothing when the view may stay as it is. O(a screen of rows).
    std::optional<RowSpot> TopForJump(RowSpot target);

    // Where offset (a valid caret offset) is shown. Lays out at most two pieces.
    CaretSpot Locate(qint64 offset);
    // The offset shown nearest x (from the rows' left edge, unscrolled) in row.
    qint64 OffsetAt(RowSpot row, qreal x);

    // The first row of line; the line shown in row.
    RowSpot LineRow(qint64 line) const;
    qint64 LineOfRow(RowSpot row) const;
    // Whether row is the first row of its line (only such a row carries the line's number).
    bool StartsLine(RowSpot row) const;

private:
    const LineSource* lines_;
    bool rowsAreLines_ = true;
    // The lines of the document given to SetDocument.
    std::optional<DocumentLines> ownLines_;
    PieceLayouts layouts_;
    RowSpot top_;
    int fullRows_ = 1;
};
