#pragma once

#include "ChangeMarks.h"
#include "ViewRows.h"

#include <QColor>
#include <QPalette>
#include <QRectF>
#include <QTextLayout>

#include <memory>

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
};

// Paints the rows of a view on screen, in layers from the bottom up: the change marks' tint, the
// rule colours behind lines, then each piece with the marks of bidirectional controls, rule
// matches, the other find matches, the selection and the current match over its text, and the
// caret. Of the text it reads the piece numbering (TotalPieces, FirstPieceOfLine, PiecesOfLine,
// LocatePiece) and LineCount, and hands the text to the rules and the find marks (their Of and
// AddMatches); the pieces themselves come from the rows' layouts.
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

private:
    void DrawPiece(QPainter& painter, const ViewFrame& frame, const std::shared_ptr<const ShownPiece>& shown,
                   QPointF origin, const QRectF& clip);
    // The layers of a piece, from the bottom: other find matches, the selection, the current match.
    QList<QTextLayout::FormatRange> PieceRanges(const ViewFrame& frame, const ShownPiece& shown,
                                                const QTextCharFormat& selected);

    ViewRows& rows_;
    RuleColouring& colouring_;
    FindHighlights& find_;
    bool ansiColours_ = true;
};
