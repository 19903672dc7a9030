#include "ViewPainter.h"

#include "ChangeMarkPainting.h"
#include "DirectionControls.h"
#include "FindHighlights.h"
#include "RuleColouring.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include <algorithm>
#include <vector>

namespace {

// Pixels of the gutter on either side of the numbers: room for a bookmark's bar at the left, air
// before the text at the right.
constexpr int GutterLeft = 6;
constexpr int GutterRight = 6;

QColor Mixed(const QColor& a, const QColor& b, qreal share) {
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    return QColor::fromRgbF(x.redF() + (y.redF() - x.redF()) * share, x.greenF() + (y.greenF() - x.greenF()) * share,
                            x.blueF() + (y.blueF() - x.blueF()) * share);
}

int Digits(qint64 n) {
    int digits = 1;
    for (; n >= 10; n /= 10) ++digits;
    return digits;
}

}  // namespace

int GutterWidth(const QFont& font, qint64 lines) {
    const QFontMetricsF metrics(font);
    qreal digit = 0;
    for (char16_t c = u'0'; c <= u'9'; ++c) digit = std::max(digit, metrics.horizontalAdvance(QChar(c)));
    return GutterLeft + int(std::ceil(digit * Digits(std::max<qint64>(1, lines)))) + GutterRight;
}

QColor GutterNumberColour(const QPalette& palette, const QColor& text) {
    return QuietColour(text, palette.color(QPalette::Base));
}

QColor GutterBackground(const QPalette& palette) {
    return Mixed(palette.color(QPalette::Base), palette.color(QPalette::Text), 0.05);
}

ViewPainter::ViewPainter(ViewRows& rows, RuleColouring& colouring, FindHighlights& find)
    : rows_(rows), colouring_(colouring), find_(find) {}

bool ViewPainter::Paint(QPainter& painter, const ViewFrame& frame, const QRectF& clip) {
    const LineSource& document = rows_.Lines();
    // The rules, the marks and the gutter go by the lines of the file the rows show.
    const TextDocument& file = *document.Document();
    PieceLayouts& layouts = rows_.Layouts();
    // The escape colours are the layouts' own formats, drawn under every layer here.
    layouts.SetAnsiLook(ansiColours_, frame.text, frame.palette.color(QPalette::Base));
    painter.setPen(frame.text);
    const int rowHeight = layouts.RowHeight();
    const qreal scroll = qreal(frame.scrollX);
    const qreal left = frame.gutter + kViewMarginX - scroll;
    const int height = frame.height;
    const int width = frame.width;
    const RowSpot top = rows_.Top();
    // The rules and the find marks share one budget: a paint spends 20 ms matching at most.
    const PaintBudget budget;
    colouring_.BeginPaint(frame.palette, frame.text, budget);
    find_.BeginPaint(budget);

    // The pieces on screen are gathered first, so the layers under the text are painted before it.
    struct PieceOnScreen {
        std::shared_ptr<const ShownPiece> piece;
        QPointF origin;
    };
    std::vector<PieceOnScreen> shown;
    std::vector<PaintedRows> rows;
    // The rows of each line, for its rule colours; piece is the line's only one, or null for a
    // long line's (its rules then see the line, not a piece).
    struct LineOnScreen {
        qint64 line;
        std::shared_ptr<const ShownPiece> piece;
        QRectF rows;
    };
    std::vector<LineOnScreen> backgrounds;
    if (layouts.Wraps()) {
        const qint64 total = TotalPieces(document);
        qreal y = kViewMarginY - qreal(top.row) * rowHeight;
        for (qint64 piece = top.piece; piece < total && y < height; ++piece) {
            const auto laid = layouts.Piece(piece);
            const qreal bottom = y + qreal(laid->rows) * rowHeight;
            const PieceSpot spot = LocatePiece(document, piece);
            const qint64 fileLine = rows_.FileLine(spot.line);
            shown.push_back({laid, QPointF(left, y)});
            rows.push_back({fileLine, y, bottom, spot.index == 0});
            backgrounds.push_back({fileLine, laid, QRectF(0, y, width, bottom - y)});
            y = bottom;
        }
    } else {
        // One row a line; of a long line, only the pieces that reach into the view.
        const qreal shownLeft = std::max<qreal>(0, scroll - kViewMarginX);
        const qreal shownRight = scroll + (width - frame.gutter);
        qreal y = kViewMarginY;
        const qint64 lineCount = document.LineCount().get();
        for (qint64 line = rows_.LineOfRow(top); line < lineCount && y < height; ++line, y += rowHeight) {
            const qint64 first = FirstPieceOfLine(document, line);
            const qint64 end = first + PiecesOfLine(document, line);
            const qint64 fileLine = rows_.FileLine(line);
            rows.push_back({fileLine, y, y + rowHeight, true});
            backgrounds.push_back({fileLine, nullptr, QRectF(0, y, width, rowHeight)});
            // A paint lays out only what it shows: pieces placed by the widths known so far, and
            // of a long piece near the view's left edge only its head.
            for (qint64 piece = end - first == 1 ? first : layouts.PieceNearX(line, shownLeft); piece < end; ++piece) {
                const qreal x = end - first == 1 ? 0 : layouts.PieceX(piece);
                if (x > shownRight) break;
                auto painted = layouts.PieceToPaint(piece, shownLeft - x, shownRight - x);
                // A piece narrower than its estimate can end before the view; the next one shows.
                if (!painted->head && !painted->endsLine && x + painted->width < shownLeft) continue;
                if (end - first == 1) backgrounds.back().piece = painted;
                shown.push_back({std::move(painted), QPointF(left + x, y)});
            }
        }
    }
    if (frame.changeMarks != nullptr) PaintChangeMarks(painter, *frame.changeMarks, rows, width, frame.palette);
    for (const LineOnScreen& b : backgrounds) {
        // The rule colours under the text of a line's rows (above the change-mark tint).
        if (const LineColours* colours = colouring_.Of(file, b.line, b.piece.get()))
            colouring_.FillLine(painter, *colours, b.rows);
    }
    // Over the rule colours, which fill whole lines: a deletion between two error lines shows.
    if (frame.changeMarks != nullptr) PaintDeletions(painter, *frame.changeMarks, rows, width, frame.palette);
    for (const PieceOnScreen& piece : shown) DrawPiece(painter, frame, piece.piece, piece.origin, clip);
    // Over the text, so a row scrolled to the left slips under it.
    if (frame.gutter > 0) PaintGutter(painter, frame, frame.numbered ? rows : std::vector<PaintedRows>());
    return colouring_.LeftWork() || find_.LeftWork();
}

void ViewPainter::DrawPiece(QPainter& painter, const ViewFrame& frame, const std::shared_ptr<const ShownPiece>& shown,
                            QPointF origin, const QRectF& clip) {
    PieceLayouts& layouts = rows_.Layouts();
    const int rowHeight = layouts.RowHeight();
    QTextCharFormat selected;
    selected.setBackground(frame.palette.brush(QPalette::Highlight));
    selected.setForeground(frame.palette.brush(QPalette::HighlightedText));
    const qint64 length = shown->layout.text().size();
    // Layers from the bottom up: the marks of bidirectional controls, rule matches (their
    // backgrounds filled beforehand), then the other find matches, the selection and the current
    // find match; each drawn over the ones before it.
    const LineColours* colours = colouring_.Of(*rows_.Lines().Document(), rows_.FileLine(shown->line), shown.get());
    const QColor lineText = colours ? colouring_.LineText(*colours) : QColor();
    QList<QTextLayout::FormatRange> selections = DirectionMarkFormats(
        shown->directionMarks,
        QuietColour(lineText.isValid() ? lineText : painter.pen().color(), frame.palette.color(QPalette::Base)));
    if (colours) {
        colouring_.FillMatches(painter, *colours, *shown, origin);
        colouring_.AddMatchFormats(selections, *colours, *shown);
    }
    selections.append(PieceRanges(frame, *shown, selected));
    const QPen pen = painter.pen();
    if (lineText.isValid()) painter.setPen(lineText);
    // Of a long row, only the part in view is drawn; the caret and the line break's block below
    // are placed by the whole piece's layout, which the part's glyphs match.
    const PieceDrawing part = layouts.PartToDraw(*shown, -origin.x(), frame.width - origin.x());
    part.layout->draw(&painter, origin + QPointF(part.x, 0),
                      part.layout == &shown->layout ? selections : FormatsOfPart(selections, part.span), clip);
    painter.setPen(pen);
    // A selected line break shows as a narrow block after the line's last character.
    if (shown->endsLine && frame.selStart <= shown->offset + length && frame.selEnd > shown->offset + length) {
        const QTextLine last = shown->layout.lineAt(shown->layout.lineCount() - 1);
        const qreal x = origin.x() + (last.isValid() ? last.cursorToX(int(length)) : 0);
        painter.fillRect(QRectF(x, origin.y() + (shown->rows - 1) * rowHeight, layouts.CharWidth(), rowHeight),
                         selected.background());
    }
    // A caret on a boundary between pieces is drawn by the piece it starts.
    const qint64 caret = frame.caret;
    if (frame.caretShown && caret >= shown->offset && caret <= shown->offset + length &&
        (caret < shown->offset + length || shown->endsLine)) {
        shown->layout.drawCursor(&painter, origin, int(caret - shown->offset), 1);
    }
}

QList<QTextLayout::FormatRange> ViewPainter::PieceRanges(const ViewFrame& frame, const ShownPiece& shown,
                                                         const QTextCharFormat& selected) {
    const QString& text = shown.layout.text();
    const qint64 length = text.size();
    QList<QTextLayout::FormatRange> ranges;
    if (find_.Matcher()) {
        // The matches of the file's line, placed in the rows' offsets.
        const qint64 line = rows_.FileLine(shown.line);
        const qint64 start = rows_.RowsAreLines()
                                 ? shown.offset
                                 : shown.offset - rows_.Lines().LineCharStart(LineNumber(shown.line)).get() +
                                       rows_.Lines().Document()->LineCharStart(line);
        find_.AddMatches(*rows_.Lines().Document(), line, start, text, frame.palette, &ranges);
    }
    const qint64 from = std::max(frame.selStart, shown.offset) - shown.offset;
    const qint64 to = std::min(frame.selEnd, shown.offset + length) - shown.offset;
    if (from < to) ranges.append({int(from), int(to - from), selected});
    find_.AddCurrent(shown.offset, length, &ranges);
    return ranges;
}

void ViewPainter::PaintGutter(QPainter& painter, const ViewFrame& frame, const std::vector<PaintedRows>& rows) {
    const QRectF area(0, 0, frame.gutter, frame.height);
    painter.fillRect(area, GutterBackground(frame.palette));
    const PieceLayouts& layouts = rows_.Layouts();
    const int rowHeight = layouts.RowHeight();
    // Lines numbered: the text's, not the empty one after a last line break; none while their
    // numbers in the file are not known yet (a first screen of the file's tail): never a wrong one.
    const TextDocument& numberedText = *rows_.Lines().Document();
    const qint64 numbered = numberedText.LineNumbersKnown() ? std::max<qint64>(1, numberedText.TextLineCount()) : 0;
    const QColor bookmark = BookmarkColour(frame.palette);
    const QPen pen = painter.pen();
    const QFont font = painter.font();
    painter.setFont(layouts.Font());
    painter.setPen(GutterNumberColour(frame.palette, frame.text));
    // A few screens' worth kept: scrolling on lays out only the numbers new to the screen.
    if (numbersFont_ != layouts.Font() || numbers_.size() > 1024) {
        numbers_.clear();
        numbersFont_ = layouts.Font();
    }
    for (const PaintedRows& r : rows) {
        if (!r.lineStart || r.line >= numbered) continue;
        if (frame.bookmarks && frame.bookmarks->Contains(r.line)) {
            const QRectF row(1, r.top, frame.gutter - 2, rowHeight);
            painter.fillRect(row, Mixed(bookmark, frame.palette.color(QPalette::Base), 0.7));
            painter.fillRect(QRectF(1, r.top, 3, rowHeight), bookmark);
        }
        auto [at, added] = numbers_.try_emplace(r.line);
        QStaticText& number = at->second;
        if (added) {
            number.setText(QString::number(r.line + 1));
            number.setTextFormat(Qt::PlainText);
            number.setPerformanceHint(QStaticText::AggressiveCaching);
            number.prepare(QTransform(), numbersFont_);
        }
        // From the row's top, as the text's layout draws it: the baselines meet.
        painter.drawStaticText(QPointF(frame.gutter - GutterRight - number.size().width(), r.top), number);
    }
    if (frame.changeMarks && !frame.changeMarks->Deletions().empty() && !rows.empty()) {
        // A deletion above line shows on the top edge of its first row; one from the end of the
        // text, on the bottom edge of the last line's rows.
        const std::vector<qint64>& deletions = frame.changeMarks->Deletions();
        const qint64 lines = rows_.Lines().Document()->LineCount();
        const QColor colour = DeletionColour(frame.palette);
        for (size_t i = 0; i < rows.size(); ++i) {
            const PaintedRows& r = rows[i];
            const bool lastRowOfLine = i + 1 == rows.size() || rows[i + 1].line != r.line;
            qreal y = -1;
            if (r.lineStart && std::binary_search(deletions.begin(), deletions.end(), r.line)) y = r.top;
            if (lastRowOfLine && r.line + 1 >= lines && deletions.back() >= lines) y = r.bottom;
            if (y >= 0) painter.fillRect(QRectF(0, y - 1, frame.gutter, 2), colour);
        }
    }
    painter.setFont(font);
    painter.setPen(pen);
}
