#include "PieceLayouts.h"

#include "AnsiPalette.h"
#include "DirectionControls.h"
#include "PlainScript.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Layouts kept between paints: a few screens' worth.
constexpr size_t KeptPieces = 384;

// A row that never wraps still needs a width; this is far beyond any piece's text.
constexpr qreal NoWrapWidth = 1e7;

// QTextLayout breaks rows at these even when told not to wrap; a piece must stay one row then.
void HideForcedBreaks(QString& text) {
    for (QChar& c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    }
}

}  // namespace

PieceLayouts::PieceLayouts() {
    option_.setWrapMode(QTextOption::NoWrap);
    SetFont(QFont());
}

void PieceLayouts::SetDocument(const TextDocument* document) {
    ownLines_.emplace(DocumentLines::Of(*document));
    SetLines(&*ownLines_);
}

void PieceLayouts::SetLines(const LineSource* lines) {
    document_ = lines;
    kept_.clear();
    heads_.clear();
    tables_.Clear();
    widths_.clear();
    widest_ = 0;
}

void PieceLayouts::SetFont(const QFont& font) {
    font_ = font;
    unshapedFont_ = font;
    unshapedFont_.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    const QFontMetricsF metrics(font);
    // A row must also hold the glyphs of fallback fonts (Japanese text in a Latin font), which
    // are often taller than the font's own.
    QTextLayout sample(QStringLiteral("Xgjあ漢字"), font);
    sample.beginLayout();
    QTextLine line = sample.createLine();
    sample.endLayout();
    ascent_ = std::max(metrics.ascent(), line.isValid() ? line.ascent() : 0);
    const qreal descent = std::max(metrics.descent(), line.isValid() ? line.descent() : 0);
    rowHeight_ = std::max(1, int(std::ceil(std::max(ascent_ + descent, metrics.lineSpacing()))));
    charWidth_ = std::max<qreal>(1, metrics.averageCharWidth());
    option_.setTabStopDistance(8 * charWidth_);
    kept_.clear();
    heads_.clear();
    widths_.clear();
    widest_ = 0;
}

void PieceLayouts::SetWrapWidth(qreal width) {
    width = std::max<qreal>(0, width);
    if (width == wrapWidth_) return;
    wrapWidth_ = width;
    option_.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    kept_.clear();
    heads_.clear();
}

void PieceLayouts::SetAnsiLook(bool on, const QColor& text, const QColor& base) {
    if (on == ansiOn_ && text == ansiText_ && base == ansiBase_) return;
    ansiOn_ = on;
    ansiText_ = text;
    ansiBase_ = base;
    // Layouts of a document that hides nothing hold no escape formats.
    if (document_ == nullptr || !document_->HidesEscapes()) return;
    kept_.clear();
    heads_.clear();
}

void PieceLayouts::ForgetFrom(qint64 line) {
    // An append forgets the pieces of the old last line and the few after it: erased by key, not
    // by a walk over every layout kept, at every check of a busy log.
    const qint64 first =
        document_ && line >= 0 && line < document_->LineCount().get() ? FirstPieceOfLine(*document_, line) : -1;
    if (first >= 0 && lastKept_ - first < qint64(kept_.size())) {
        for (qint64 piece = first; piece <= lastKept_; ++piece) kept_.erase(piece);
    } else {
        std::erase_if(kept_, [line](const auto& entry) { return entry.second.piece->line >= line; });
    }
    if (first >= 0) lastKept_ = std::min(lastKept_, first - 1);
    std::erase_if(heads_, [line](const auto& entry) { return entry.second->line >= line; });
    std::erase_if(widths_, [line](const auto& entry) { return entry.first >= line; });
}

std::shared_ptr<const ShownPiece> PieceLayouts::Piece(qint64 piece) {
    auto it = kept_.find(piece);
    if (it != kept_.end()) {
        it->second.used = ++clock_;
        return it->second.piece;
    }
    Trim();
    std::shared_ptr<ShownPiece> built = Build(piece);
    kept_.emplace(piece, Kept{built, ++clock_});
    lastKept_ = std::max(lastKept_, piece);
    return built;
}

int PieceLayouts::RowsOf(qint64 piece) {
    return Wraps() ? Piece(piece)->rows : 1;
}

qint64 PieceLayouts::ShowingPiece(qint64 line, qint64 unit) {
    const qint64 piece = FirstPieceOfLine(*document_, line) + tables_.PieceOfUnit(*document_, line, unit);
    const auto shown = Piece(piece);
    return !shown->endsLine && unit >= shown->bounds.unitEnd ? piece + 1 : piece;
}

qreal PieceLayouts::WidthOf(qint64 line, qint64 index) const {
    const auto it = widths_.find(line);
    if (it != widths_.end()) {
        const auto known = it->second.pieces.find(index);
        if (known != it->second.pieces.end()) return known->second;
    }
    return Estimate(line);
}

qreal PieceLayouts::Estimate(qint64 line) const {
    const auto it = widths_.find(line);
    return it != widths_.end() ? it->second.estimate : TextPieceUnits * charWidth_;
}

void PieceLayouts::RecordWidth(qint64 line, qint64 index, qreal width, qint64 units) {
    const auto [it, added] = widths_.try_emplace(line);
    LineWidths& widths = it->second;
    // The pieces of one line are mostly alike (a line of gigabytes is a log's runaway record, or
    // a file of NULs): those not laid out yet are taken to be as wide as the first one that was,
    // unit for unit. Once set, the estimate stays, so that places far along the row (a hair's
    // difference, times a million pieces) do not move as more of it is laid out.
    if (added)
        widths.estimate =
            units > 0 ? std::max<qreal>(1, width / qreal(units) * TextPieceUnits) : TextPieceUnits * charWidth_;
    widths.pieces[index] = width;
}

qreal PieceLayouts::XOf(qint64 line, qint64 index) const {
    // Every piece before it by its estimate, then the pieces laid out so far by their widths: a
    // line of millions of pieces costs what has been shown of it.
    const qreal estimate = Estimate(line);
    qreal x = qreal(index) * estimate;
    const auto it = widths_.find(line);
    if (it == widths_.end()) return x;
    for (const auto& [known, width] : it->second.pieces) {
        if (known >= index) break;
        x += width - estimate;
    }
    return x;
}

qreal PieceLayouts::PieceX(qint64 piece) {
    const PieceSpot spot = LocatePiece(*document_, piece);
    return XOf(spot.line, spot.index);
}

qreal PieceLayouts::RowEnd(qint64 line) const {
    const qint64 last = PiecesOfLine(*document_, line) - 1;
    return XOf(line, last) + WidthOf(line, last);
}

qreal PieceLayouts::WidestRow() const {
    qreal widest = widest_;
    for (const auto& [line, widths] : widths_) widest = std::max(widest, RowEnd(line));
    return widest;
}

qreal PieceLayouts::RowEstimate(qint64 units) const {
    for (const auto& [line, widths] : widths_) {
        if (document_->LineUnits(LineNumber(line)).get() == units) return RowEnd(line);
    }
    return qreal(units) * charWidth_;
}

PieceLayouts::PieceAt PieceLayouts::NearX(qint64 line, qreal x, PieceAt from) const {
    const qint64 count = PiecesOfLine(*document_, line);
    const qreal estimate = Estimate(line);
    const auto it = widths_.find(line);
    if (it != widths_.end()) {
        const std::map<qint64, qreal>& pieces = it->second.pieces;
        for (auto known = pieces.lower_bound(from.index); known != pieces.end(); ++known) {
            const auto [index, width] = *known;
            if (index + 1 >= count) break;
            // The pieces before it not laid out yet, at their estimate.
            const qreal gapEnd = from.x + qreal(index - from.index) * estimate;
            if (x < gapEnd) break;
            from = {index, gapEnd};
            if (x < from.x + width) return from;
            from = {index + 1, from.x + width};
        }
    }
    if (x < from.x) return from;
    const qreal steps = std::floor((x - from.x) / estimate);
    const qint64 index = std::min(count - 1, from.index + qint64(std::min<qreal>(steps, qreal(count))));
    return {index, from.x + qreal(index - from.index) * estimate};
}

qint64 PieceLayouts::PieceAtX(qint64 line, qreal x) {
    const qint64 first = FirstPieceOfLine(*document_, line);
    const qint64 count = PiecesOfLine(*document_, line);
    PieceAt at{0, 0};
    for (;;) {
        at = NearX(line, x, at);
        if (at.index + 1 >= count) return first + count - 1;
        // Judged by its real width once laid out; a narrower piece passes x on to the next.
        const qreal width = Piece(first + at.index)->width;
        if (x < at.x + width) return first + at.index;
        at = {at.index + 1, at.x + width};
    }
}

qint64 PieceLayouts::PieceNearX(qint64 line, qreal x) {
    return FirstPieceOfLine(*document_, line) + NearX(line, x, {0, 0}).index;
}

std::shared_ptr<const ShownPiece> PieceLayouts::PieceToPaint(qint64 piece, qreal left, qreal right) {
    const auto kept = kept_.find(piece);
    if (kept != kept_.end() || Wraps()) return Piece(piece);
    const auto head = heads_.find(piece);
    if (head != heads_.end() && head->second->width >= right) return head->second;
    // A view far into the piece would need most of it laid out anyway.
    if (left > DrawnBlockUnits * charWidth_) return Piece(piece);
    if (heads_.size() >= KeptPieces) heads_.clear();
    std::shared_ptr<ShownPiece> built = BuildHead(piece, right);
    if (!built) return Piece(piece);
    heads_[piece] = built;
    return built;
}

std::shared_ptr<ShownPiece> PieceLayouts::BuildHead(qint64 piece, qreal right) {
    const PieceSpot spot = LocatePiece(*document_, piece);
    const PieceBounds own = tables_.Bounds(*document_, spot.line, spot.index);
    const qint64 length = own.unitEnd - own.unitStart;
    qint64 units = DrawnSpan(length, 0, qint64(std::ceil(std::max<qreal>(0, right) / charWidth_))).end;
    if (length <= DrawnWholeUnits || 2 * units > length) return nullptr;
    // The next piece is placed by this one's estimate, which must then lie past the view.
    if (spot.index + 1 < PiecesOfLine(*document_, spot.line) && right >= WidthOf(spot.line, spot.index)) return nullptr;
    std::vector<AnsiRun> runs;
    AnsiStyle ends;
    QString text =
        ShownText(own.byteStart, own.byteEnd, length, tables_.StyleAt(*document_, spot.line, spot.index), &runs, &ends);
    std::vector<int> marks = ShowDirectionControls(text);
    // Text that is reordered as a whole row has no head of its own.
    if (text.size() != length || NeedsWholeDraw(text)) return nullptr;
    auto shown = std::make_shared<ShownPiece>();
    shown->piece = piece;
    shown->line = spot.line;
    shown->bounds = own;
    shown->offset = document_->LineCharStart(LineNumber(spot.line)).get() + own.unitStart;
    shown->head = true;
    // Glyphs narrower than the estimate leave the view short: a longer head then.
    for (; 2 * units <= length; units *= 2) {
        if (text[units - 1].isHighSurrogate()) ++units;
        shown->layout.clearLayout();
        QString head = text.left(units);
        HideForcedBreaks(head);
        shown->rows = LayOut(shown->layout, head, option_, &runs);
        const QTextLine row = shown->layout.lineAt(0);
        shown->width = row.isValid() ? row.cursorToX(int(units)) : 0;
        if (shown->width >= right) {
            shown->drawnWhole = units <= DrawnWholeUnits;
            std::erase_if(marks, [units](int at) { return at >= units; });
            shown->directionMarks = std::move(marks);
            shown->ansiRuns = std::move(runs);
            return shown;
        }
    }
    return nullptr;
}

QString PieceLayouts::ShownText(qint64 from, qint64 to, qint64 units, const AnsiStyle& start,
                                std::vector<AnsiRun>* runs, AnsiStyle* end) const {
    runs->clear();
    *end = {};
    if (!document_->HidesEscapes()) return document_->DecodeBytes(ByteOffset(from), ByteOffset(to), units);
    QString raw;
    AnsiLine line = document_->DecodeStyled(ByteOffset(from), ByteOffset(to), start, &raw);
    // Bytes that no longer match read as blanks, as DecodeBytes gives them.
    if (raw.isEmpty() && to > from) return document_->DecodeBytes(ByteOffset(from), ByteOffset(to), units);
    *runs = std::move(line.runs);
    *end = line.endStyle;
    return line.plain ? raw : line.text;
}

int PieceLayouts::LayOut(QTextLayout& layout, const QString& text, const QTextOption& option,
                         const std::vector<AnsiRun>* runs, qsizetype from) {
    ++layoutsMade_;
    layout.setText(text);
    QList<QTextLayout::FormatRange> formats;
    if (ansiOn_ && runs != nullptr && !runs->empty())
        AddAnsiFormats(formats, *runs, from, text.size(), ansiText_, ansiBase_);
    layout.setFormats(formats);
    // Shaping is most of the cost of a layout, and a busy log lays out a screen of new lines at
    // every check; text that needs none goes straight from characters to glyphs.
    layout.setFont(DrawsWithoutShaping(text) ? unshapedFont_ : font_);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    int rows = 0;
    for (;;) {
        QTextLine row = layout.createLine();
        if (!row.isValid()) break;
        row.setLineWidth(Wraps() ? wrapWidth_ : NoWrapWidth);
        // Every row's baseline at the same height, whatever fonts its glyphs come from.
        row.setPosition(QPointF(0, rows * rowHeight_ + ascent_ - row.ascent()));
        ++rows;
        if (!Wraps()) break;
    }
    layout.endLayout();
    return std::max(1, rows);
}

std::shared_ptr<ShownPiece> PieceLayouts::Build(qint64 piece) {
    const PieceSpot spot = LocatePiece(*document_, piece);
    // A line's last piece is mostly short, and the first piece laid out sets the estimate for the
    // rest (RecordWidth): End in a long line lays out the full piece before it first.
    if (!Wraps() && spot.index > 0 && spot.index + 1 == PiecesOfLine(*document_, spot.line) &&
        !widths_.contains(spot.line)) {
        Piece(piece - 1);
    }
    auto shown = std::make_shared<ShownPiece>();
    shown->piece = piece;
    shown->line = spot.line;
    const PieceBounds own = tables_.Bounds(*document_, spot.line, spot.index);
    shown->bounds = own;
    shown->endsLine = spot.index + 1 == PiecesOfLine(*document_, spot.line);
    if (Wraps() && spot.index > 0) {
        // Only a piece before it that is laid out tells where its row starts; otherwise the piece
        // starts a row, and is laid out again should that piece be laid out later.
        const auto before = kept_.find(piece - 1);
        if (before != kept_.end() && before->second.piece->handsOnLastRow) {
            shown->bounds.byteStart = before->second.piece->bounds.byteEnd;
            shown->bounds.unitStart = before->second.piece->bounds.unitEnd;
        }
    }
    shown->offset = document_->LineCharStart(LineNumber(spot.line)).get() + shown->bounds.unitStart;

    AnsiStyle style;
    if (document_->HidesEscapes()) {
        const auto before = shown->bounds.unitStart != own.unitStart ? kept_.find(piece - 1) : kept_.end();
        style =
            before != kept_.end() ? before->second.piece->ansiEnd : tables_.StyleAt(*document_, spot.line, spot.index);
    }
    QString text = ShownText(shown->bounds.byteStart, shown->bounds.byteEnd,
                             shown->bounds.unitEnd - shown->bounds.unitStart, style, &shown->ansiRuns, &shown->ansiEnd);
    HideForcedBreaks(text);
    shown->directionMarks = ShowDirectionControls(text);
    QTextLayout& layout = shown->layout;
    shown->rows = LayOut(layout, text, option_, &shown->ansiRuns);
    if (Wraps() && !shown->endsLine && shown->rows > 1) {
        const int tail = layout.lineAt(shown->rows - 1).textStart();
        qint64 passed = 0;
        shown->bounds.byteEnd =
            document_
                ->AdvanceUnits(ByteOffset(shown->bounds.byteStart), ByteOffset(shown->bounds.byteEnd), tail, &passed)
                .get();
        shown->bounds.unitEnd = shown->bounds.unitStart + passed;
        if (!shown->ansiRuns.empty() || !shown->ansiEnd.IsPlain()) {
            // The style the next piece starts in: the one in force at the cut.
            AnsiStyle cut;
            for (AnsiRun& run : shown->ansiRuns) {
                if (run.start <= passed && passed < run.start + run.length) cut = run.style;
                run.length = std::clamp<qsizetype>(passed - run.start, 0, run.length);
            }
            std::erase_if(shown->ansiRuns, [](const AnsiRun& run) { return run.length == 0; });
            shown->ansiEnd = cut;
        }
        text.truncate(int(passed));
        std::erase_if(shown->directionMarks, [passed](int at) { return at >= passed; });
        shown->rows = LayOut(layout, text, option_, &shown->ansiRuns);
        shown->handsOnLastRow = true;
    }
    if (Wraps()) {
        // Pieces after this one that were laid out from another start are stale now.
        const auto after = kept_.find(piece + 1);
        if (after != kept_.end() && after->second.piece->line == spot.line &&
            after->second.piece->bounds.unitStart != shown->bounds.unitEnd) {
            std::erase_if(
                kept_, [&](const auto& entry) { return entry.second.piece->line == spot.line && entry.first > piece; });
        }
    } else {
        const QTextLine row = layout.lineAt(0);
        shown->width = row.isValid() ? row.cursorToX(int(text.size())) : 0;
        if (!shown->endsLine || spot.index > 0)
            RecordWidth(spot.line, spot.index, shown->width, shown->bounds.unitEnd - shown->bounds.unitStart);
        // A long line's row is measured from its pieces' widths whenever asked (WidestRow).
        if (shown->endsLine && spot.index == 0) widest_ = std::max(widest_, shown->width);
        shown->drawnWhole = text.size() <= DrawnWholeUnits || NeedsWholeDraw(text);
    }
    return shown;
}

PieceDrawing PieceLayouts::PartToDraw(const ShownPiece& shown, qreal left, qreal right) {
    const QTextLayout& whole = shown.layout;
    const qint64 length = whole.text().size();
    const PieceDrawing all{&whole, {0, length}, 0};
    if (Wraps() || shown.drawnWhole || whole.lineCount() != 1) return all;
    const QTextLine row = whole.lineAt(0);
    UnitSpan span = DrawnSpan(length, row.xToCursor(left), row.xToCursor(right));
    // A part starts and ends between characters as the whole piece sees them, never inside a
    // surrogate pair or a cluster of combining marks.
    while (span.start > 0 && !whole.isValidCursorPosition(int(span.start))) --span.start;
    while (span.end < length && !whole.isValidCursorPosition(int(span.end))) ++span.end;
    if (span == all.span) return all;
    ShownPiece::Part& part = shown.drawn;
    if (!part.layout || part.span != span) {
        part.span = span;
        part.x = row.cursorToX(int(span.start));
        QTextOption option = option_;
        const QString text = whole.text().mid(span.start, span.end - span.start);
        if (text.contains(u'\t')) {
            // Tab stops count from a layout's start; the part's must fall where the piece's do.
            const qreal stop = option_.tabStopDistance();
            const qreal end = row.cursorToX(int(span.end));
            QList<QTextOption::Tab> tabs;
            for (qreal at = (std::floor(part.x / stop) + 1) * stop; at <= end + stop; at += stop)
                tabs.append(QTextOption::Tab(at - part.x, QTextOption::LeftTab));
            option.setTabs(tabs);
        }
        part.layout = std::make_unique<QTextLayout>();
        LayOut(*part.layout, text, option, &shown.ansiRuns, span.start);
    }
    return {part.layout.get(), part.span, part.x};
}

void PieceLayouts::Trim() {
    if (kept_.size() < KeptPieces) return;
    // Drop the older half at once, so trimming is rare.
    std::vector<quint64> uses;
    uses.reserve(kept_.size());
    for (const auto& [piece, kept] : kept_) uses.push_back(kept.used);
    std::nth_element(uses.begin(), uses.begin() + uses.size() / 2, uses.end());
    const quint64 cut = uses[uses.size() / 2];
    std::erase_if(kept_, [cut](const auto& entry) { return entry.second.used < cut; });
}
