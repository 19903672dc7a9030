#pragma once

#include "DrawnSpan.h"
#include "LineSource.h"
#include "TextDocument.h"
#include "TextPieces.h"

#include <QFont>
#include <QTextLayout>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// One piece of the document as the view shows it: its text laid out in rows.
struct ShownPiece {
    qint64 piece = 0;
    qint64 line = 0;
    // What the layout holds. Wrapped, a piece starts where the row the piece before it could not
    // fill starts, and leaves its own last row to the piece after it (handsOnLastRow), so rows of a
    // long line break only at the wrap width; unwrapped, these are the piece's own bounds.
    PieceBounds bounds{};
    qint64 offset = 0;      // character offset of the layout's first character
    bool endsLine = false;  // the line's last piece: the line break follows it
    bool handsOnLastRow = false;
    QTextLayout layout;
    int rows = 1;
    qreal width = 0;         // unwrapped: the x of the end of its text
    bool drawnWhole = true;  // never drawn in parts (see PieceLayouts::PartToDraw)
    bool head = false;       // only the piece's first units, for a paint (PieceLayouts::PieceToPaint)
    // Where the layout's text holds the mark of a bidirectional control (ShowDirectionControls).
    std::vector<int> directionMarks;
    // The escape styles over the layout's text (units from its start), when the document hides
    // its sequences; drawn under everything else (AddAnsiFormats).
    std::vector<AnsiRun> ansiRuns;
    // The style in force where the layout's text ends, for the piece after it.
    AnsiStyle ansiEnd;
    // The part of the piece the last paint drew, laid out on its own; kept while paints draw the
    // same part, so a repaint or a small scroll lays nothing out.
    struct Part {
        UnitSpan span;
        qreal x = 0;
        std::unique_ptr<QTextLayout> layout;
    };
    mutable Part drawn;
};

// What a paint draws of a piece: a layout, the units of the piece it holds, and the x in the
// piece's row where it starts.
struct PieceDrawing {
    const QTextLayout* layout = nullptr;
    UnitSpan span;
    qreal x = 0;
};

// Lays out the pieces the view needs, and only those, and keeps the most recently used ones, so
// painting and moving the caret cost work in proportion to what is on screen. Rows all have the
// same height; a piece wraps at the wrap width, or stays one row when there is none.
//
// Without wrapping, the pieces of a long line sit side by side in one row: a piece starts where
// the one before it ends. A piece not yet laid out counts as wide as the first piece of its line
// laid out, unit for unit (before any, TextPieceUnits average characters), so finding a place
// far into a huge line lays out only what is shown there; the seams of pieces on screen are
// always exact, as every piece drawn has been laid out.
class PieceLayouts {
public:
    PieceLayouts();

    // Drops every layout; document is the one shown from now on (kept alive by the caller).
    void SetDocument(const TextDocument* document);
    // Drops every layout; the rows of lines (kept alive by the caller) are the lines shown from
    // now on: pieces are numbered through its rows, and a "line" here is one of its rows.
    void SetLines(const LineSource* lines);
    // Drops every layout and measures rows for font.
    void SetFont(const QFont& font);
    // Wrap at width pixels, or not at all for 0. Drops every layout when it changes.
    void SetWrapWidth(qreal width);
    // Whether the escape styles of pieces are drawn, and the text and base colours they are drawn
    // against (AnsiFormat): set into each layout before it is laid out, so a paint draws the text
    // once whatever its colours. Drops every layout when it changes.
    void SetAnsiLook(bool on, const QColor& text, const QColor& base);
    // Drops the layouts of line and every line after it (the document grew there).
    void ForgetFrom(qint64 line);

    // The font the pieces are laid out in.
    const QFont& Font() const { return font_; }
    bool Wraps() const { return wrapWidth_ > 0; }
    int RowHeight() const { return rowHeight_; }
    qreal CharWidth() const { return charWidth_; }
    // The widest row laid out so far (no-wrap), for the horizontal scroll range; a long line laid
    // out in part counts by its row's end as its pieces' widths place it now. O(long lines laid
    // out, times their pieces laid out).
    qreal WidestRow() const;
    // The width a row of units characters is taken to have: the row's end of a long line of that
    // many laid out in part, otherwise units average characters. O(as WidestRow).
    qreal RowEstimate(qint64 units) const;

    // The laid-out piece (piece within [0, TotalPieces)). Lays it out when not kept. Its layout
    // holds the piece's text with each bidirectional control replaced by a visible mark of one
    // unit (DirectionControls.h), so no control reorders it; right-to-left text lays out as ever.
    std::shared_ptr<const ShownPiece> Piece(qint64 piece);
    // Rows of piece: 1 without wrapping (no layout needed), else its layout's line count.
    int RowsOf(qint64 piece);
    // The piece whose layout shows the caret at unit of line (a boundary belongs to the piece
    // it starts). Lays out at most two pieces.
    qint64 ShowingPiece(qint64 line, qint64 unit);

    // Unwrapped: the x where piece starts within its line's row. O(pieces of the line laid out).
    qreal PieceX(qint64 piece);
    // Unwrapped: the piece of line that shows x (the line's last for any x past its end, its
    // first for x < 0). Lays out only the piece found and, at most, the ones beside it.
    qint64 PieceAtX(qint64 line, qreal x);

    // Unwrapped: the piece of line that x falls in by the widths known so far (a piece not yet
    // laid out counts as its estimate); lays nothing out. O(pieces of the line laid out).
    qint64 PieceNearX(qint64 line, qreal x);
    // The piece as a paint shows it when the x range [left, right) of its row, from the piece's
    // start, is in view. Unwrapped, a long piece not yet laid out whose view lies near its start
    // is shown from a head: a ShownPiece of only its first units, enough to fill the view, that
    // leaves the piece's width to its estimate and hands the line's end on (endsLine false), so
    // a screen of long lines lays out a view's width of each. The piece itself otherwise, or
    // once it has been laid out for anything else.
    std::shared_ptr<const ShownPiece> PieceToPaint(qint64 piece, qreal left, qreal right);

    // What to draw of shown when the x range [left, right) of its row is in view. Unwrapped, a
    // piece longer than DrawnWholeUnits is drawn from a layout of only the part of its text that
    // DrawnSpan gives for what is in view (kept in shown while paints ask for the same part),
    // placed where the piece's own layout has it, so a paint draws a view's width of glyphs
    // rather than every glyph of the piece; tab stops fall where the whole piece has them.
    // Otherwise, and for text that must be drawn whole (NeedsWholeDraw), the piece's own layout.
    PieceDrawing PartToDraw(const ShownPiece& shown, qreal left, qreal right);

    PieceTables& Tables() { return tables_; }

    // How many times any PieceLayouts of the process has laid out text (a piece, a head, a part
    // drawn): for tests of what an append or a scroll lays out anew. GUI thread only.
    static quint64 LayoutsMade() { return layoutsMade_; }

private:
    std::shared_ptr<ShownPiece> Build(qint64 piece);
    // The shown text of bytes [from, to) of line, units long, which begin in style start; the
    // escape runs over it in *runs and the style at its end in *end.
    QString ShownText(qint64 from, qint64 to, qint64 units, const AnsiStyle& start, std::vector<AnsiRun>* runs,
                      AnsiStyle* end) const;
    std::shared_ptr<ShownPiece> BuildHead(qint64 piece, qreal right);
    // runs, when given, are the escape styles over text from its unit from.
    int LayOut(QTextLayout& layout, const QString& text, const QTextOption& option,
               const std::vector<AnsiRun>* runs = nullptr, qsizetype from = 0);
    qreal WidthOf(qint64 line, qint64 index) const;
    // The width a piece of line not laid out yet counts as.
    qreal Estimate(qint64 line) const;
    void RecordWidth(qint64 line, qint64 index, qreal width, qint64 units);
    // Unwrapped: the x where piece index of line starts, and the x where its row ends.
    qreal XOf(qint64 line, qint64 index) const;
    qreal RowEnd(qint64 line) const;
    // A piece of a line (its index) and the x where it starts.
    struct PieceAt {
        qint64 index;
        qreal x;
    };
    // From piece from on, the piece of line that x falls in by the widths known now (the line's
    // last for any x past its end); lays nothing out. O(pieces laid out after from).
    PieceAt NearX(qint64 line, qreal x, PieceAt from) const;
    void Trim();

    // The rows laid out: a document's lines (ownLines_, for SetDocument) or a filter's.
    const LineSource* document_ = nullptr;
    std::optional<DocumentLines> ownLines_;
    QFont font_;
    // font_ for text that DrawsWithoutShaping.
    QFont unshapedFont_;
    qreal wrapWidth_ = 0;
    bool ansiOn_ = true;
    QColor ansiText_;
    QColor ansiBase_;
    int rowHeight_ = 1;
    qreal ascent_ = 0;
    qreal charWidth_ = 1;
    qreal widest_ = 0;
    QTextOption option_;
    PieceTables tables_;
    struct Kept {
        std::shared_ptr<ShownPiece> piece;
        quint64 used;
    };
    std::unordered_map<qint64, Kept> kept_;
    // No piece after it is kept (it may be above the last one kept).
    qint64 lastKept_ = -1;
    // Heads of pieces not laid out whole (see PieceToPaint), dropped with the layouts.
    std::unordered_map<qint64, std::shared_ptr<ShownPiece>> heads_;
    quint64 clock_ = 0;
    // Unwrapped widths of the pieces of long lines laid out so far, by piece index; they outlive
    // the layouts, so a line's row stays put when its pieces are laid out again.
    struct LineWidths {
        std::map<qint64, qreal> pieces;
        qreal estimate = 0;  // for the pieces not laid out, from the first one that was
    };
    std::unordered_map<qint64, LineWidths> widths_;
    static inline quint64 layoutsMade_ = 0;
};
