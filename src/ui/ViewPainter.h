#pragma once

#include "Bookmarks.h"
#include "ChangeMarks.h"
#include "ViewRows.h"

#include <QColor>
#include <QPalette>
#include <QRectF>
#include <QStaticText>
#include <QTextLayout>

#include <memory>
#include <unordered_map>
#include <vector>

struct PaintedRows;

class FindHighlights;
class QPainter;
class RuleColouring;

// What one paint of a view shows besides its rows: the selection, the caret, the scroll, the
// colours and the size of the area painted.
struct ViewFrame {
    qint64 selStart = 0;
    qint64 selEnd = 0;
    qint64 caret = 0;
    // Whether the caret is drawn (the view has the focus and the blink is in its shown phase).
    bool caretShown = false;
    // Pixels the rows are scrolled to the left.
    qint64 scrollX = 0;
    int width = 0;
    int height = 0;
    QPalette palette;
    // The text's colour, resolved.
    QColor text;
    // Null: no change marks.
    const ChangeMarks* changeMarks = nullptr;
    // The line-number gutter's width at the left (0: none), and the marked lines it shows (null:
    // none).
    int gutter = 0;
    const Bookmarks* bookmarks = nullptr;
    // Whether the gutter numbers the rows (not for a pane of no rows, which shows an empty one).
    bool numbered = true;
};

// The line-number gutter: its width for a text of lines lines numbered (the digits of the largest
// number, and a small margin), and its colours, derived from the palette so they read on light
// and dark themes alike.
int GutterWidth(const QFont& font, qint64 lines);
QColor GutterNumberColour(const QPalette& palette, const QColor& text);
QColor GutterBackground(const QPalette& palette);

// Paints the rows of a view on screen, in layers from the bottom up: the change marks' tint, the
// rule colours behind lines, then each piece with the marks of bidirectional controls, rule
// matches, the other find matches, the selection and the current match over its text, and the
// caret; over them at the left, the line-number gutter. Of the text it reads the piece numbering (TotalPieces, FirstPieceOfLine, PiecesOfLine,
// LocatePiece) and LineCount, and hands the text to the rules and the find marks (their Of and
// AddMatches); the pieces themselves come from the rows' layouts. The rules, the find marks, the
// change marks, the bookmarks and the numbers go by the file's line each row shows (FileLine),
// so a filter's rows show them as the document's lines do.
class ViewPainter {
public:
    ViewPainter(ViewRows& rows, RuleColouring& colouring, FindHighlights& find);

    // Paints what frame shows of the rows from their top, within clip. Returns whether the rules
    // or the find marks ran out of their budget (20 ms of matching) and left lines undone, which
    // the next paint does.
    bool Paint(QPainter& painter, const ViewFrame& frame, const QRectF& clip);
    // Whether the colours and styles of escape sequences (in documents that hide them) are drawn,
    // under every other layer.
    void SetAnsiColours(bool on) { ansiColours_ = on; }
    bool AnsiColours() const { return ansiColours_; }

private:
    // The gutter over the rows painted: each line's number on its first row, bookmarks, and a
    // thin marker where lines were deleted.
    void PaintGutter(QPainter& painter, const ViewFrame& frame, const std::vector<PaintedRows>& rows);
    void DrawPiece(QPainter& painter, const ViewFrame& frame, const std::shared_ptr<const ShownPiece>& shown,
                   QPointF origin, const QRectF& clip);
    // The layers of a piece, from the bottom: other find matches, the selection, the current match.
    QList<QTextLayout::FormatRange> PieceRanges(const ViewFrame& frame, const ShownPiece& shown,
                                                const QTextCharFormat& selected);

    ViewRows& rows_;
    RuleColouring& colouring_;
    FindHighlights& find_;
    bool ansiColours_ = true;
    // The numbers the gutter drew lately, laid out once (a paint draws a screen of them again and
    // again), for numbersFont_.
    std::unordered_map<qint64, QStaticText> numbers_;
    QFont numbersFont_;
};
