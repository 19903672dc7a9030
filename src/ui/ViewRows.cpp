/*
 * Maps between text offsets and screen rows for a view over a LineSource, which is the view's own
 * DocumentLines, one set from outside, or a shared empty text, so lines_ is never null. When
 * wrapping, a row is a piece and a row within that piece's layout. Otherwise each line is one row,
 * named by its first piece. MoveRows walks pieces row by row, and MaxTop, SetTop, RowsFromTop and
 * TopForJump are built on it. Locate and OffsetAt use the piece layouts to convert between offsets
 * and positions on screen.
 */
#include "ViewRows.h"

#include "JumpContext.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Until a view shows a text of its own, rows of the empty text; one for the life of the program.
const LineSource* EmptyText() {
    // Static, so the pointer stays valid for the whole program.
    static const DocumentLines empty(TextDocument::Empty());
    return &empty;
}

}  // namespace

ViewRows::ViewRows() : lines_(EmptyText()) {
    layouts_.SetLines(lines_);
}

void ViewRows::SetDocument(const TextDocument* document) {
    if (!document) return SetLines(nullptr);
    // The rows own these lines. Emplacing replaces any earlier document's lines.
    ownLines_.emplace(DocumentLines::Of(*document));
    SetLines(&*ownLines_);
}

void ViewRows::SetLines(const LineSource* lines) {
    lines_ = lines ? lines : EmptyText();
    // Only a document's own lines have rows' offsets equal to the document's. Any other source
    // needs its offsets translated to the file's.
    rowsAreLines_ = dynamic_cast<const DocumentLines*>(lines_) != nullptr;
    layouts_.SetLines(lines_);
    // The old top may not exist in the new text.
    top_ = {};
}

void ViewRows::SetFullRows(int rows) {
    // At least one row, so MaxTop never moves below the last row.
    fullRows_ = std::max(1, rows);
}

void ViewRows::SetTop(RowSpot top) {
    // The row is clamped within its piece before the spot is clamped to the range [start, MaxTop].
    top.piece = std::clamp<qint64>(top.piece, 0, TotalPieces(*lines_) - 1);
    top.row = std::clamp(top.row, 0, layouts_.RowsOf(top.piece) - 1);
    top_ = std::clamp(top, RowSpot{}, MaxTop());
}

RowSpot ViewRows::MoveRows(RowSpot from, qint64 rows) {
    const qint64 total = TotalPieces(*lines_);
    // Without wrapping, moving rows means moving lines, clamped to the first and last line.
    if (!layouts_.Wraps()) return LineRow(std::clamp<qint64>(LineOfRow(from) + rows, 0, lines_->LineCount().get() - 1));
    RowSpot at = from;
    // For example, at row 1 of a 3-row piece, moving 4 uses 2 rows to reach the next piece's row
    // 0, then lands on row 2 there if that piece has more than 2 rows.
    while (rows > 0) {
        const int count = layouts_.RowsOf(at.piece);
        if (at.row + rows < count) {
            at.row += int(rows);
            break;
        }
        // On the last piece the move stops at its last row.
        if (at.piece + 1 >= total) {
            at.row = count - 1;
            break;
        }
        rows -= count - at.row;
        at = {at.piece + 1, 0};
    }
    while (rows < 0) {
        if (at.row + rows >= 0) {
            at.row += int(rows);
            break;
        }
        if (at.piece == 0) {
            at.row = 0;
            break;
        }
        // Stepping to the previous piece's last row uses at.row + 1 rows.
        rows += at.row + 1;
        at.piece -= 1;
        at.row = layouts_.RowsOf(at.piece) - 1;
    }
    return at;
}

RowSpot ViewRows::LastRow() {
    if (!layouts_.Wraps()) return LineRow(lines_->LineCount().get() - 1);
    const qint64 last = TotalPieces(*lines_) - 1;
    return {last, layouts_.RowsOf(last) - 1};
}

RowSpot ViewRows::MaxTop() {
    // With 30 full rows, the top is 29 rows above the last row, so the last screen is full.
    return MoveRows(LastRow(), -(fullRows_ - 1));
}

// Counting stops once the limit is passed, so a far row costs only about limit rows of work.
std::optional<qint64> ViewRows::RowsFromTop(RowSpot row, qint64 limit) {
    if (!layouts_.Wraps()) {
        const qint64 rows = LineOfRow(row) - LineOfRow(top_);
        return std::abs(rows) <= limit ? std::optional<qint64>(rows) : std::nullopt;
    }
    const bool below = !(row < top_);
    RowSpot from = below ? top_ : row;
    const RowSpot to = below ? row : top_;
    qint64 rows = 0;
    while (from.piece < to.piece) {
        rows += layouts_.RowsOf(from.piece) - from.row;
        from = {from.piece + 1, 0};
        if (rows > limit) return std::nullopt;
    }
    rows += to.row - from.row;
    if (rows > limit) return std::nullopt;
    return below ? rows : -rows;
}

std::optional<RowSpot> ViewRows::TopForJump(RowSpot target) {
    // Beyond two screens the rule centres whatever the distance, so no more rows are counted.
    const std::optional<qint64> above = JumpTopAbove(RowsFromTop(target, 2 * qint64(fullRows_)), fullRows_);
    if (!above) return std::nullopt;
    // Capped at MaxTop, so a jump near the end never scrolls past the last full screen.
    const RowSpot top = std::min(MoveRows(target, -*above), MaxTop());
    // At the ends of the text the context may have no room: the view stays then too.
    if (top == top_) return std::nullopt;
    return top;
}

CaretSpot ViewRows::Locate(qint64 offset) {
    const LineSource& d = *lines_;
    const LineNumber row(d.LineOfOffset(CharOffset(offset)));
    const qint64 line = row.get();
    // An offset inside a line break maps to the end of its line.
    const qint64 unit = std::min(offset - d.LineCharStart(row).get(), d.LineUnits(row).get());
    const qint64 piece = layouts_.ShowingPiece(line, unit);
    const auto shown = layouts_.Piece(piece);
    const int position = int(std::clamp<qint64>(offset - shown->offset, 0, shown->layout.text().size()));
    const QTextLine shownRow = shown->layout.lineForTextPosition(position);
    const qreal x = shownRow.isValid() ? shownRow.cursorToX(position) : 0;
    // Without wrapping, x is measured from the line's start: the piece's x plus the x within it.
    if (!layouts_.Wraps()) return {LineRow(line), layouts_.PieceX(piece) + x, piece};
    return {{piece, shownRow.isValid() ? shownRow.lineNumber() : 0}, x, piece};
}

qint64 ViewRows::OffsetAt(RowSpot at, qreal x) {
    if (!layouts_.Wraps()) {
        // The piece of the line under x, and x within it.
        const qint64 piece = layouts_.PieceAtX(LineOfRow(at), x);
        x -= layouts_.PieceX(piece);
        at = {piece, 0};
    }
    const auto shown = layouts_.Piece(at.piece);
    // A row past the layout's last line is taken as that last line.
    const QTextLine row = shown->layout.lineAt(std::min(at.row, shown->layout.lineCount() - 1));
    // An invalid row (no laid-out line) gives the piece's start.
    if (!row.isValid()) return shown->offset;
    int position = row.xToCursor(x, QTextLine::CursorBetweenCharacters);
    // Past the end of a row that wrapped at a space, the caret stays before that space: its end
    // offset would show at the start of the next row.
    const int rowEnd = row.textStart() + row.textLength();
    if (row.lineNumber() + 1 < shown->layout.lineCount() && position >= rowEnd && rowEnd > row.textStart() &&
        shown->layout.text().at(rowEnd - 1).isSpace()) {
        position = rowEnd - 1;
    }
    return shown->offset + position;
}

RowSpot ViewRows::LineRow(qint64 line) const {
    return {FirstPieceOfLine(*lines_, line), 0};
}

qint64 ViewRows::LineOfRow(RowSpot row) const {
    return LocatePiece(*lines_, row.piece).line;
}

bool ViewRows::StartsLine(RowSpot row) const {
    return row.row == 0 && LocatePiece(*lines_, row.piece).index == 0;
}
