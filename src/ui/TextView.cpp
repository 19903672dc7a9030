#include "TextView.h"

#include "BarScale.h"
#include "CachedScrollBar.h"
#include "ChangeMarkPainting.h"
#include "DirectionControls.h"

#include "CharacterRuns.h"
#include "DocumentCopier.h"
#include "DocumentLimit.h"
#include "RuleColouring.h"
#include "SelectionOffer.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>

#include <QDateTime>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cmath>

// Off by default; QT_LOGGING_RULES="kelmora.timing=true" makes the view say when it first paints
// a loaded text, for measuring the program from its start (bench/EndToEnd).
Q_LOGGING_CATEGORY(lcTiming, "kelmora.timing", QtWarningMsg)

namespace {

constexpr int MarginX = 3;
constexpr int MarginY = 1;
// The caret stops blinking after this many blinks without input, so an idle window costs nothing.
constexpr int BlinksBeforeRest = 20;
constexpr int DragScrollMs = 40;
// A rectangle's int coordinates hold a place far off screen as this far.
constexpr qreal FarOff = qreal(1 << 30);

// Keys the window's menu owns.
bool IsMenuKey(const QKeyEvent* key) {
    if (key->modifiers() != Qt::ControlModifier) return false;
    switch (key->key()) {
    case Qt::Key_C:
    case Qt::Key_A:
    case Qt::Key_V:
    case Qt::Key_X: return true;
    default: return false;
    }
}

}  // namespace

TextView::TextView(QWidget* parent)
    : QAbstractScrollArea(parent),
      document_(TextDocument::Empty()),
      mostBarValues_(int(BarScale::kMostValues)),
      colouring_(std::make_unique<RuleColouring>()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    layouts_.SetFont(font());
    layouts_.SetDocument(document_.get());
    markBar_ = new ChangeMarkScrollBar(this);
    setVerticalScrollBar(markBar_);
    setHorizontalScrollBar(new CachedScrollBar(Qt::Horizontal, this));
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { BarStep(Qt::Vertical, action); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { BarStep(Qt::Horizontal, action); });
    SetScrollBars(ScrollBars::None);
    Reset();
}

void TextView::SetChangeMarks(const ChangeMarks* marks) {
    changeMarks_ = marks;
    ChangeMarksChanged();
}

void TextView::ChangeMarksChanged() {
    markBar_->SetMarks(changeMarks_, document_->LineCount());
    viewport()->update();
}

TextView::~TextView() = default;

void TextView::SetDocument(std::shared_ptr<TextDocument> document) {
    document_ = document ? std::move(document) : TextDocument::Empty();
    Reset();
}

void TextView::ShowDocument(std::shared_ptr<TextDocument> document) {
    if (document && document == document_) {
        DocumentGrown();
        return;
    }
    SetDocument(std::move(document));
}

void TextView::DocumentGrown() {
    if (document_->Revision() == revision_) return;
    const qint64 oldLast = shownState_.lineCount - 1;
    layouts_.ForgetFrom(oldLast);
    colouring_->ForgetFrom(oldLast);
    layouts_.Tables().Trim(oldLast, shownState_.position);
    revision_ = document_->Revision();
    shownState_ = document_->State();
    find_.ForgetFrom(oldLast);
    anchor_ = document_->NormalizeOffset(anchor_);
    caret_ = document_->NormalizeOffset(caret_);
    UpdateScrollBars();
    viewport()->update();
}

void TextView::Clear() {
    SetDocument(nullptr);
}

void TextView::Reset() {
    document_->SetStaleHandler([view = QPointer<TextView>(this)] {
        if (view) emit view->ContentStale();
    });
    revision_ = document_->Revision();
    shownState_ = document_->State();
    layouts_.SetDocument(document_.get());
    colouring_->Forget();
    find_.ForgetFrom(0);
    find_.SetCurrent(std::nullopt);
    anchor_ = caret_ = 0;
    desiredX_.reset();
    top_ = {};
    selecting_ = false;
    doubleClick_.reset();
    ScrollToLeftEdge();
    UpdateScrollBars();
    viewport()->update();
}

void TextView::ScrollToLeftEdge() {
    scrollX_ = 0;
    SyncHorizontalBar();
}

void TextView::SetMostBarValues(int values) {
    mostBarValues_ = values;
    UpdateScrollBars();
}

qint64 TextView::TextLength() const {
    return document_->TextLength();
}

qint64 TextView::LineCount() const {
    return document_->TextLineCount();
}

qint64 TextView::SelStart() const {
    return std::min(anchor_, caret_);
}

qint64 TextView::SelLength() const {
    return std::abs(caret_ - anchor_);
}

void TextView::SetCaret(qint64 offset) {
    anchor_ = caret_ = document_->NormalizeOffset(offset);
    desiredX_.reset();
    RestartBlink();
    viewport()->update();
}

void TextView::ScrollCaret() {
    EnsureVisible(caret_);
}

bool TextView::CaretOnLastLine() const {
    const TextDocument& d = *document_;
    return d.LineOfOffset(caret_) >= d.LineOfOffset(d.NormalizeOffset(d.TextLength() - 1));
}

bool TextView::ShowsLastLine() {
    const RowSpot end = Locate(document_->NormalizeOffset(TextLength() - 1)).row;
    const int rows = FullRows();
    const std::optional<qint64> below = RowsFromTop(end, rows);
    // Above the top only when the view shows no more than the empty line after it.
    return below ? *below < rows : end < top_;
}

void TextView::ScrollCaretRow() {
    ScrollRowIntoView(Locate(caret_).row);
    viewport()->update();
}

void TextView::EmitScrolled(RowSpot before) {
    if (top_ < before) emit ReaderMoved(ReaderMove::ScrollUp);
    if (before < top_) emit ReaderMoved(ReaderMove::ScrollDown);
}

void TextView::SetScrollBars(ScrollBars mode) {
    mode_ = mode;
    const bool horizontal = mode == ScrollBars::Horizontal || mode == ScrollBars::Both;
    const bool vertical = mode == ScrollBars::Vertical || mode == ScrollBars::Both;
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    Relayout();
}

void TextView::SetTextColor(const QColor& color) {
    textColor_ = color;
    viewport()->update();
}

void TextView::SetHighlightRules(std::vector<HighlightRule> rules) {
    colouring_->SetRules(std::move(rules));
    viewport()->update();
}

const std::vector<HighlightRule>& TextView::HighlightRules() const {
    return colouring_->Rules();
}

void TextView::SetHighlightEnabled(bool enabled) {
    colouring_->SetEnabled(enabled);
    viewport()->update();
}

bool TextView::HighlightEnabled() const {
    return colouring_->Enabled();
}

std::vector<bool> TextView::HighlightFlags() const {
    return colouring_->Flags();
}

void TextView::CopySelection() {
    if (anchor_ == caret_) return;
    // The newer copy wins: the older one must not land on the clipboard after it.
    if (copier_) copier_->Cancel();
    const qint64 from = SelStart();
    const qint64 to = from + SelLength();
    auto snapshot = std::make_shared<const DocumentSnapshot>(document_);
    if (CopySpanBytes(*snapshot, from, to) <= copyOnTheSpotBytes_) {
        CopyControl control;
        control.limit = CopyLimit();
        const CopiedText copied = CopyText(*snapshot, from, to, control);
        if (copied.outcome == CopyOutcome::Done && !copied.utf8.isEmpty())
            QGuiApplication::clipboard()->setMimeData(CopiedTextData(copied.utf8));
        emit CopyEnded(copied.outcome);
        return;
    }
    if (!copier_) {
        copier_ = new DocumentCopier(this);
        connect(copier_, &DocumentCopier::Progress, this, [this](qint64, qint64 done, qint64 total) {
            if (total > 0) emit CopyProgress(int(done * 100 / total));
        });
        connect(copier_, &DocumentCopier::Finished, this, &TextView::CopyFinished);
    }
    copier_->Start({std::move(snapshot), from, to, CopyLimit()});
    emit CopyProgress(0);
}

void TextView::CopyFinished(const CopyResult& result) {
    const CopiedText& copied = result.text;
    if (copied.outcome == CopyOutcome::Done && !copied.utf8.isEmpty()) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setMimeData(CopiedTextData(copied.utf8));
        // Still the selection copied: the text just built is the primary selection too, the same
        // array, where the selection alone was too large to offer.
        const bool selected = result.request.snapshot->Document().get() == document_.get() &&
                              SelStart() == result.request.from && SelStart() + SelLength() == result.request.to;
        if (selected && clipboard->supportsSelection())
            clipboard->setMimeData(CopiedTextData(copied.utf8), QClipboard::Selection);
    }
    emit CopyEnded(copied.outcome);
}

void TextView::CancelCopy() {
    if (!IsCopying()) return;
    copier_->Cancel();
    emit CopyEnded(CopyOutcome::Cancelled);
}

bool TextView::IsCopying() const {
    return copier_ && copier_->IsCopying();
}

void TextView::SetCopyBounds(qint64 onTheSpotBytes, qint64 limit) {
    copyOnTheSpotBytes_ = onTheSpotBytes;
    copyLimit_ = limit;
}

qint64 TextView::CopyLimit() const {
    return copyLimit_ >= 0 ? copyLimit_ : DocumentLimit();
}

void TextView::SelectAll() {
    anchor_ = 0;
    caret_ = TextLength();
    OfferSelection();
    viewport()->update();
    emit ReaderMoved(ReaderMove::Select);
}

void TextView::OfferSelection() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (anchor_ == caret_ || !clipboard->supportsSelection()) return;
    const qint64 from = SelStart();
    const qint64 to = from + SelLength();
    // Another program asks for the primary selection on the GUI thread and waits for all of it:
    // a selection too large to build at once is not offered (until Ctrl+C has built its text),
    // rather than a middle-click elsewhere holding the window for seconds, or pasting an older
    // selection.
    if (CopySpanBytes(DocumentSnapshot(document_), from, to) > copyOnTheSpotBytes_) {
        clipboard->clear(QClipboard::Selection);
        return;
    }
    clipboard->setMimeData(new SelectionOffer(document_, from, to), QClipboard::Selection);
}

qint64 TextView::TopPiece() {
    if (layouts_.Wraps()) return top_.piece;
    return layouts_.PieceAtX(LineOfRow(top_), qreal(std::max<qint64>(0, scrollX_ - MarginX)));
}

TextView::RowSpot TextView::LineRow(qint64 line) const {
    return {FirstPieceOfLine(*document_, line), 0};
}

qint64 TextView::LineOfRow(RowSpot row) const {
    return LocatePiece(*document_, row.piece).line;
}

QString TextView::SelectedText() const {
    return document_->Text(SelStart(), SelStart() + SelLength());
}

qreal TextView::WrapWidth() const {
    const bool wraps = mode_ == ScrollBars::None || mode_ == ScrollBars::Vertical;
    if (!wraps) return 0;
    return std::max<qreal>(layouts_.CharWidth(), viewport()->width() - 2 * MarginX);
}

// Keeps the top row's text at the top when the layouts change.
void TextView::Relayout() {
    layouts_.SetWrapWidth(WrapWidth());
    top_.row = std::min(top_.row, layouts_.RowsOf(top_.piece) - 1);
    if (layouts_.Wraps()) ScrollToLeftEdge();
    UpdateScrollBars();
    laidOutRows_ = FullRows();
    viewport()->update();
}

int TextView::FullRows() const {
    return std::max(1, (viewport()->height() - MarginY) / layouts_.RowHeight());
}

bool TextView::CaretWithin(int rows) {
    const std::optional<qint64> at = RowsFromTop(Locate(caret_).row, rows);
    return at && *at >= 0 && *at < rows;
}

TextView::RowSpot TextView::MoveRows(RowSpot from, qint64 rows) {
    const qint64 total = TotalPieces(*document_);
    if (!layouts_.Wraps()) return LineRow(std::clamp<qint64>(LineOfRow(from) + rows, 0, document_->LineCount() - 1));
    RowSpot at = from;
    while (rows > 0) {
        const int count = layouts_.RowsOf(at.piece);
        if (at.row + rows < count) {
            at.row += int(rows);
            break;
        }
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
        rows += at.row + 1;
        at.piece -= 1;
        at.row = layouts_.RowsOf(at.piece) - 1;
    }
    return at;
}

TextView::RowSpot TextView::LastRow() {
    if (!layouts_.Wraps()) return LineRow(document_->LineCount() - 1);
    const qint64 last = TotalPieces(*document_) - 1;
    return {last, layouts_.RowsOf(last) - 1};
}

TextView::RowSpot TextView::MaxTop() {
    return MoveRows(LastRow(), -(FullRows() - 1));
}

void TextView::UpdateScrollBars() {
    const RowSpot maxTop = MaxTop();
    top_ = std::min(top_, maxTop);
    syncingBars_ = true;
    QScrollBar* vertical = verticalScrollBar();
    if (layouts_.Wraps()) {
        // The bar counts pieces; a page is about a screen of rows, judged by the piece at the top.
        verticalExtent_ = maxTop.piece + (maxTop.row > 0 ? 1 : 0);
        const BarScale scale(verticalExtent_, mostBarValues_);
        vertical->setRange(0, scale.Maximum());
        vertical->setPageStep(scale.StepOf(std::max(1, FullRows() / layouts_.RowsOf(top_.piece))));
        vertical->setSingleStep(1);
        vertical->setValue(scale.ValueOf(top_ == maxTop && maxTop.row > 0 ? maxTop.piece + 1 : top_.piece));
        horizontalExtent_ = 0;
    } else {
        // One row a line: the bar counts lines.
        verticalExtent_ = LineOfRow(maxTop);
        const BarScale scale(verticalExtent_, mostBarValues_);
        vertical->setRange(0, scale.Maximum());
        vertical->setPageStep(scale.StepOf(FullRows()));
        vertical->setSingleStep(1);
        vertical->setValue(scale.ValueOf(LineOfRow(top_)));
        const qreal estimate = layouts_.RowEstimate(document_->MaxLineUnits());
        shownWidest_ = layouts_.WidestRow();
        const qreal content = std::max(estimate, shownWidest_) + 2 * MarginX + 1;
        // Far beyond any row: a line of 2^62 pixels would need an exabyte of text.
        horizontalExtent_ = qint64(std::clamp<qreal>(std::ceil(content) - viewport()->width(), 0, qreal(1LL << 62)));
    }
    SyncHorizontalBar();
    syncingBars_ = false;
}

void TextView::SyncHorizontalBar() {
    scrollX_ = std::clamp<qint64>(scrollX_, 0, horizontalExtent_);
    const BarScale scale(horizontalExtent_, mostBarValues_);
    QScrollBar* horizontal = horizontalScrollBar();
    // Set by us, not the user: the scroll handler must not take it for a scroll of the text.
    const bool syncing = syncingBars_;
    syncingBars_ = true;
    horizontal->setRange(0, scale.Maximum());
    horizontal->setPageStep(scale.StepOf(std::max(1, viewport()->width())));
    horizontal->setSingleStep(scale.StepOf(std::max(1, int(layouts_.CharWidth()))));
    horizontal->setValue(scale.ValueOf(scrollX_));
    syncingBars_ = syncing;
}

void TextView::BarStep(Qt::Orientation orientation, int action) {
    const bool vertical = orientation == Qt::Vertical;
    // A bar of one value a line or a pixel steps as it should by itself.
    if (!BarScale(vertical ? verticalExtent_ : horizontalExtent_, mostBarValues_).Scaled()) return;
    qint64 steps = 0;
    bool page = false;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: steps = 1; break;
    case QAbstractSlider::SliderSingleStepSub: steps = -1; break;
    case QAbstractSlider::SliderPageStepAdd: steps = 1, page = true; break;
    case QAbstractSlider::SliderPageStepSub: steps = -1, page = true; break;
    default: return;
    }
    // Setting the bar's value here also sets the position the bar moves to once this returns,
    // so the step the bar took by itself is replaced, not added.
    if (vertical) {
        ScrollRows(steps * (page ? FullRows() : 1));
    } else {
        scrollX_ += steps * (page ? std::max(1, viewport()->width()) : std::max(1, int(layouts_.CharWidth())));
        SyncHorizontalBar();
        viewport()->update();
    }
}

void TextView::SetTop(RowSpot top) {
    top_ = std::clamp(top, RowSpot{}, MaxTop());
    UpdateScrollBars();
    viewport()->update();
}

void TextView::scrollContentsBy(int dx, int dy) {
    if (syncingBars_) return;
    const RowSpot before = top_;
    if (dy != 0) {
        const qint64 at = BarScale(verticalExtent_, mostBarValues_).PositionOf(verticalScrollBar()->value());
        const RowSpot wanted = layouts_.Wraps() ? RowSpot{at, 0} : LineRow(at);
        top_ = std::min(wanted, MaxTop());
    }
    if (dx != 0) scrollX_ = BarScale(horizontalExtent_, mostBarValues_).PositionOf(horizontalScrollBar()->value());
    viewport()->update();
    EmitScrolled(before);
}

void TextView::resizeEvent(QResizeEvent* event) {
    // Judged by the rows and the wrapping of the last layout, which the top row still follows.
    const bool caretShown = CaretWithin(laidOutRows_);
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
    // A caret row on screen stays there, so the last line of a followed log does not slip below a
    // view made lower (the find bar opening, the window resized); a caret the user scrolled away
    // from is left where it is, and so is the view's left edge.
    if (caretShown) ScrollRowIntoView(Locate(caret_).row);
}

TextView::CaretSpot TextView::Locate(qint64 offset) {
    const TextDocument& d = *document_;
    const qint64 line = d.LineOfOffset(offset);
    const qint64 unit = std::min(offset - d.LineCharStart(line), d.LineUnits(line));
    const qint64 piece = layouts_.ShowingPiece(line, unit);
    const auto shown = layouts_.Piece(piece);
    const int position = int(std::clamp<qint64>(offset - shown->offset, 0, shown->layout.text().size()));
    const QTextLine row = shown->layout.lineForTextPosition(position);
    const qreal x = row.isValid() ? row.cursorToX(position) : 0;
    if (!layouts_.Wraps()) return {LineRow(line), layouts_.PieceX(piece) + x, piece};
    return {{piece, row.isValid() ? row.lineNumber() : 0}, x, piece};
}

qint64 TextView::OffsetAt(RowSpot at, qreal x) {
    if (!layouts_.Wraps()) {
        // The piece of the line under x, and x within it.
        const qint64 piece = layouts_.PieceAtX(LineOfRow(at), x);
        x -= layouts_.PieceX(piece);
        at = {piece, 0};
    }
    const auto shown = layouts_.Piece(at.piece);
    const QTextLine row = shown->layout.lineAt(std::min(at.row, shown->layout.lineCount() - 1));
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

qint64 TextView::OffsetAtPoint(QPoint point) {
    const int rowIndex = int(std::floor(qreal(point.y() - MarginY) / layouts_.RowHeight()));
    const RowSpot at = MoveRows(top_, rowIndex);
    return OffsetAt(at, qreal(point.x() - MarginX) + qreal(scrollX_));
}

void TextView::ScrollRowIntoView(RowSpot row) {
    if (row < top_) {
        SetTop(row);
    } else {
        const RowSpot lowest = MoveRows(row, -(FullRows() - 1));
        if (top_ < lowest) SetTop(lowest);
    }
}

void TextView::EnsureVisible(qint64 offset) {
    const CaretSpot spot = Locate(offset);
    ScrollRowIntoView(spot.row);
    if (!layouts_.Wraps()) {
        const qint64 width = viewport()->width() - 2 * MarginX;
        const qint64 x = qint64(spot.x);
        if (x > horizontalExtent_ + width) UpdateScrollBars();
        if (x < scrollX_) {
            scrollX_ = std::max<qint64>(0, x - width / 3);
        } else if (x >= scrollX_ + width) {
            horizontalExtent_ = std::max(horizontalExtent_, x - width + 1 + width / 3);
            scrollX_ = x - width + 1 + width / 3;
        }
        SyncHorizontalBar();
    }
    viewport()->update();
}

// Rows from the top row down to row (negative above it), when within limit rows.
std::optional<qint64> TextView::RowsFromTop(RowSpot row, qint64 limit) {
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

QRect TextView::OffsetRect(qint64 offset) {
    const CaretSpot spot = Locate(document_->NormalizeOffset(offset));
    const int rowHeight = layouts_.RowHeight();
    const std::optional<qint64> rows = RowsFromTop(spot.row, FullRows() + 2);
    const int y =
        rows ? MarginY + int(*rows) * rowHeight : (spot.row < top_ ? -2 * rowHeight : viewport()->height() + rowHeight);
    const int x = int(std::clamp<qreal>(MarginX + std::floor(spot.x) - qreal(scrollX_), -FarOff, FarOff));
    return QRect(x, y, 1, rowHeight);
}

void TextView::MoveCaret(qint64 offset, bool extend) {
    caret_ = document_->NormalizeOffset(offset);
    if (!extend) anchor_ = caret_;
    RestartBlink();
    EnsureVisible(caret_);
}

qint64 TextView::NextPosition(qint64 offset, bool words) {
    const TextDocument& d = *document_;
    const qint64 line = d.LineOfOffset(offset);
    const qint64 lineEnd = d.LineCharStart(line) + d.LineUnits(line);
    if (offset >= lineEnd) return line + 1 < d.LineCount() ? d.LineCharStart(line + 1) : offset;
    const CaretSpot spot = Locate(offset);
    const auto shown = layouts_.Piece(spot.piece);
    const int position = int(offset - shown->offset);
    const QString& text = shown->layout.text();
    const int next =
        shown->layout.nextCursorPosition(position, words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    // A word that goes on into the next piece is one word: its end is there.
    if (words && next == text.size() && !shown->endsLine) {
        const auto after = layouts_.Piece(spot.piece + 1);
        const QString& rest = after->layout.text();
        const CharacterKind kind = KindBefore(text, text.size());
        if (kind != CharacterKind::Other && kind != CharacterKind::Blank && KindAt(rest, 0) == kind)
            return after->offset + after->layout.nextCursorPosition(0, QTextLayout::SkipWords);
    }
    return shown->offset + next;
}

qint64 TextView::PreviousPosition(qint64 offset, bool words) {
    const TextDocument& d = *document_;
    const qint64 line = d.LineOfOffset(offset);
    const qint64 lineStart = d.LineCharStart(line);
    if (offset <= lineStart) return line > 0 ? lineStart - 2 : offset;
    const CaretSpot spot = Locate(offset);
    qint64 piece = spot.piece;
    auto shown = layouts_.Piece(piece);
    int position = int(offset - shown->offset);
    if (position == 0) {
        // The first character of a later piece of a long line: step back into the piece before.
        shown = layouts_.Piece(--piece);
        position = shown->layout.text().size();
    }
    const int previous =
        shown->layout.previousCursorPosition(position, words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    // A word that began in the piece before is one word: its start is there.
    if (words && previous == 0 && shown->offset > lineStart) {
        const auto before = layouts_.Piece(piece - 1);
        const QString& head = before->layout.text();
        const CharacterKind kind = KindAt(shown->layout.text(), 0);
        if (kind != CharacterKind::Other && kind != CharacterKind::Blank && KindBefore(head, head.size()) == kind)
            return before->offset + before->layout.previousCursorPosition(head.size(), QTextLayout::SkipWords);
    }
    return shown->offset + previous;
}

qint64 TextView::RowEdge(qint64 offset, bool end) {
    if (!layouts_.Wraps()) {
        // One row a line, whatever pieces it is laid out in.
        const qint64 line = document_->LineOfOffset(offset);
        return document_->LineCharStart(line) + (end ? document_->LineUnits(line) : 0);
    }
    const CaretSpot spot = Locate(offset);
    const auto shown = layouts_.Piece(spot.piece);
    const QTextLine row = shown->layout.lineAt(spot.row.row);
    if (!row.isValid()) return shown->offset;
    if (!end) return shown->offset + row.textStart();
    int position = row.textStart() + row.textLength();
    if (row.lineNumber() + 1 < shown->layout.lineCount() && row.textLength() > 0 &&
        shown->layout.text().at(position - 1).isSpace()) {
        --position;
    }
    return shown->offset + position;
}

// The run of one kind of character around offset, walked through the pieces of its line as far
// as it goes (decoded, never laid out).
std::pair<qint64, qint64> TextView::RunAt(qint64 offset) {
    const TextDocument& d = *document_;
    const qint64 line = d.LineOfOffset(offset);
    const qint64 lineStart = d.LineCharStart(line);
    const qint64 units = d.LineUnits(line);
    if (units == 0) return {offset, offset};
    PieceTables& tables = layouts_.Tables();
    const qint64 pieces = PiecesOfLine(d, line);
    auto textOf = [&](qint64 index, PieceBounds* bounds) {
        *bounds = tables.Bounds(d, line, index);
        return d.DecodeBytes(bounds->byteStart, bounds->byteEnd);
    };
    const qint64 unit = std::min(offset - lineStart, units);
    // At the line's end the run is that of the character before it.
    qint64 index = tables.PieceOfUnit(d, line, unit == units ? units - 1 : unit);
    PieceBounds bounds;
    const QString text = textOf(index, &bounds);
    const RunBounds run = RunAround(text, unit - bounds.unitStart);
    qint64 start = bounds.unitStart + run.start;
    qint64 end = bounds.unitStart + run.end;
    const CharacterKind kind = KindAt(text, run.start);
    if (kind != CharacterKind::Other) {
        for (qint64 before = index - 1; before >= 0 && start == tables.Bounds(d, line, before + 1).unitStart;
             --before) {
            PieceBounds b;
            const QString head = textOf(before, &b);
            if (KindBefore(head, head.size()) != kind) break;
            start = b.unitStart + RunAround(head, head.size()).start;
        }
        for (qint64 after = index + 1; after < pieces && end == tables.Bounds(d, line, after).unitStart; ++after) {
            PieceBounds b;
            const QString rest = textOf(after, &b);
            if (KindAt(rest, 0) != kind) break;
            end = b.unitStart + RunAround(rest, 0).end;
        }
    }
    return {lineStart + start, lineStart + end};
}

void TextView::SelectWordAt(qint64 offset) {
    const auto [start, end] = RunAt(offset);
    anchor_ = start;
    caret_ = end;
}

void TextView::SelectLineAt(qint64 offset) {
    const TextDocument& d = *document_;
    const qint64 line = d.LineOfOffset(offset);
    anchor_ = d.LineCharStart(line);
    // With its line break, as the text views of the desktop select a line.
    caret_ = line + 1 < d.LineCount() ? d.LineCharStart(line + 1) : d.LineCharStart(line) + d.LineUnits(line);
}

void TextView::ScrollRows(qint64 rows) {
    SetTop(MoveRows(top_, rows));
}

void TextView::keyPressEvent(QKeyEvent* event) {
    if (IsMenuKey(event)) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && IsCopying()) {
        CancelCopy();
        event->accept();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool hasSelection = anchor_ != caret_;
    const RowSpot topBefore = top_;
    auto vertical = [&](qint64 rows) {
        const CaretSpot spot = Locate(caret_);
        if (!desiredX_) desiredX_ = spot.x;
        const RowSpot target = MoveRows(spot.row, rows);
        const qreal x = *desiredX_;
        MoveCaret(target == spot.row ? caret_ : OffsetAt(target, x), shift);
        desiredX_ = x;
    };
    switch (event->key()) {
    case Qt::Key_Left:
        desiredX_.reset();
        MoveCaret(hasSelection && !shift ? SelStart() : PreviousPosition(caret_, control), shift);
        break;
    case Qt::Key_Right:
        desiredX_.reset();
        MoveCaret(hasSelection && !shift ? SelStart() + SelLength() : NextPosition(caret_, control), shift);
        break;
    case Qt::Key_Up:
        if (control)
            ScrollRows(-1);
        else
            vertical(-1);
        break;
    case Qt::Key_Down:
        if (control)
            ScrollRows(1);
        else
            vertical(1);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const qint64 rows = event->key() == Qt::Key_PageUp ? -FullRows() : FullRows();
        const RowSpot top = MoveRows(top_, rows);
        vertical(rows);
        SetTop(top);
        EnsureVisible(caret_);
        break;
    }
    case Qt::Key_Home:
        desiredX_.reset();
        MoveCaret(control ? 0 : RowEdge(caret_, false), shift);
        break;
    case Qt::Key_End:
        desiredX_.reset();
        MoveCaret(control ? TextLength() : RowEdge(caret_, true), shift);
        break;
    default: event->ignore(); return;
    }
    if (shift) OfferSelection();
    event->accept();
    const int key = event->key();
    if (control && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        EmitScrolled(topBefore);
    } else {
        const bool towardEnd = key == Qt::Key_End || key == Qt::Key_PageDown;
        emit ReaderMoved(towardEnd ? ReaderMove::EndKey : ReaderMove::Key);
    }
}

void TextView::keyReleaseEvent(QKeyEvent* event) {
    QAbstractScrollArea::keyReleaseEvent(event);
    if (!event->isAutoRepeat()) emit KeyReleased();
}

void TextView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const bool third =
        doubleClick_ && event->button() == Qt::LeftButton &&
        event->timestamp() - doubleClick_->first < quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
        (point - doubleClick_->second).manhattanLength() <= QGuiApplication::styleHints()->startDragDistance();
    doubleClick_.reset();
    if (event->button() == Qt::LeftButton) leftHeld_ = true;
    if (third) {
        desiredX_.reset();
        SelectLineAt(document_->NormalizeOffset(OffsetAtPoint(point)));
        OfferSelection();
        RestartBlink();
        viewport()->update();
    } else if (event->button() == Qt::LeftButton) {
        desiredX_.reset();
        const qint64 offset = OffsetAtPoint(event->position().toPoint());
        const bool extend = event->modifiers() & Qt::ShiftModifier;
        caret_ = document_->NormalizeOffset(offset);
        if (!extend) anchor_ = caret_;
        selecting_ = true;
        dragPoint_ = event->position().toPoint();
        RestartBlink();
        EnsureVisible(caret_);
    }
    event->accept();
    if (event->button() == Qt::LeftButton) emit ReaderMoved(ReaderMove::Click);
    emit MousePressed();
}

void TextView::DragTo(QPoint point) {
    dragPoint_ = point;
    caret_ = document_->NormalizeOffset(OffsetAtPoint(point));
    EnsureVisible(caret_);
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    DragTo(event->position().toPoint());
    const bool outside = !viewport()->rect().contains(dragPoint_);
    if (outside && !dragTimer_.isActive()) dragTimer_.start(DragScrollMs, this);
    if (!outside) dragTimer_.stop();
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const bool dragged = selecting_;
        selecting_ = false;
        leftHeld_ = false;
        dragTimer_.stop();
        if (dragged) OfferSelection();
        // A release where the button went down moves nothing: the press has told it already.
        if (dragged && anchor_ != caret_) emit ReaderMoved(ReaderMove::Click);
    }
    emit MouseReleased();
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        desiredX_.reset();
        SelectWordAt(document_->NormalizeOffset(OffsetAtPoint(event->position().toPoint())));
        doubleClick_.emplace(event->timestamp(), event->position().toPoint());
        // The word stays selected while the button is still down.
        selecting_ = false;
        dragTimer_.stop();
        OfferSelection();
        RestartBlink();
        viewport()->update();
        emit ReaderMoved(ReaderMove::Click);
    }
    event->accept();
    emit MousePressed();
}

void TextView::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    if (angle.y() != 0 && !(event->modifiers() & Qt::ShiftModifier)) {
        wheelRows_ -= angle.y() / 120.0 * QApplication::wheelScrollLines();
        const qint64 rows = qint64(wheelRows_);
        wheelRows_ -= rows;
        const RowSpot before = top_;
        if (rows != 0) ScrollRows(rows);
        EmitScrolled(before);
    } else {
        const int delta = angle.x() != 0 ? angle.x() : angle.y();
        scrollX_ -= qint64(delta / 120 * 3) * std::max(1, int(layouts_.CharWidth()));
        SyncHorizontalBar();
        viewport()->update();
    }
    event->accept();
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("コピー(&C)"));
    copy->setEnabled(anchor_ != caret_);
    connect(copy, &QAction::triggered, this, [this] { CopySelection(); });
    QAction* all = menu.addAction(QStringLiteral("すべて選択(&A)"));
    connect(all, &QAction::triggered, this, [this] { SelectAll(); });
    menu.exec(event->globalPos());
}

void TextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blinkTimer_.stop();
    viewport()->update();
}

void TextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layouts_.SetFont(font());
        Relayout();
    } else if (event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

void TextView::RestartBlink() {
    caretShown_ = true;
    blinks_ = 0;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0) blinkTimer_.start(flash / 2, this);
}

void TextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blinkTimer_.timerId()) {
        caretShown_ = !caretShown_;
        if (caretShown_ && ++blinks_ >= BlinksBeforeRest) blinkTimer_.stop();
        // Only the caret's own rectangle: a blink must not cost a repaint of the whole text.
        viewport()->update(OffsetRect(caret_).adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == dragTimer_.timerId()) {
        const QRect area = viewport()->rect();
        if (dragPoint_.y() < area.top())
            ScrollRows(-1);
        else if (dragPoint_.y() > area.bottom())
            ScrollRows(1);
        DragTo(dragPoint_);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextView::DrawPiece(QPainter& painter, const std::shared_ptr<const ShownPiece>& shown, QPointF origin,
                         const QRectF& clip) {
    const qint64 selStart = SelStart();
    const qint64 selEnd = selStart + SelLength();
    const int rowHeight = layouts_.RowHeight();
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    const qint64 length = shown->layout.text().size();
    // Layers from the bottom up: the marks of bidirectional controls, rule matches (their
    // backgrounds filled beforehand), then the other find matches, the selection and the current
    // find match; each drawn over the ones before it.
    const LineColours* colours = colouring_->Of(*document_, shown->line, shown.get());
    const QColor lineText = colours ? colouring_->LineText(*colours) : QColor();
    QList<QTextLayout::FormatRange> selections = DirectionMarkFormats(
        shown->directionMarks,
        QuietColour(lineText.isValid() ? lineText : painter.pen().color(), palette().color(QPalette::Base)));
    if (colours) {
        colouring_->FillMatches(painter, *colours, *shown, origin);
        colouring_->AddMatchFormats(selections, *colours, *shown);
    }
    selections.append(PieceRanges(shown->piece, *shown, selStart, selEnd, selected));
    const QPen pen = painter.pen();
    if (lineText.isValid()) painter.setPen(lineText);
    // Of a long row, only the part in view is drawn; the caret and the line break's block below
    // are placed by the whole piece's layout, which the part's glyphs match.
    const PieceDrawing part = layouts_.PartToDraw(*shown, -origin.x(), viewport()->width() - origin.x());
    part.layout->draw(&painter, origin + QPointF(part.x, 0),
                      part.layout == &shown->layout ? selections : FormatsOfPart(selections, part.span), clip);
    painter.setPen(pen);
    // A selected line break shows as a narrow block after the line's last character.
    if (shown->endsLine && selStart <= shown->offset + length && selEnd > shown->offset + length) {
        const QTextLine last = shown->layout.lineAt(shown->layout.lineCount() - 1);
        const qreal x = origin.x() + (last.isValid() ? last.cursorToX(int(length)) : 0);
        painter.fillRect(QRectF(x, origin.y() + (shown->rows - 1) * rowHeight, layouts_.CharWidth(), rowHeight),
                         selected.background());
    }
    // A caret on a boundary between pieces is drawn by the piece it starts.
    if (hasFocus() && caretShown_ && caret_ >= shown->offset && caret_ <= shown->offset + length &&
        (caret_ < shown->offset + length || shown->endsLine)) {
        shown->layout.drawCursor(&painter, origin, int(caret_ - shown->offset), 1);
    }
}

void TextView::DrawLineBackground(QPainter& painter, const LineColours* colours, const QRectF& rows) {
    if (colours) colouring_->FillLine(painter, *colours, rows);
}

// The layers of a piece, from the bottom: other find matches, the selection, the current match.
QList<QTextLayout::FormatRange> TextView::PieceRanges(qint64 piece, const ShownPiece& shown, qint64 selStart,
                                                      qint64 selEnd, const QTextCharFormat& selected) {
    const QString& text = shown.layout.text();
    const qint64 length = text.size();
    QList<QTextLayout::FormatRange> ranges;
    if (find_.Matcher())
        find_.AddMatches(*document_, LocatePiece(*document_, piece).line, shown.offset, text, palette(), &ranges);
    const qint64 from = std::max(selStart, shown.offset) - shown.offset;
    const qint64 to = std::min(selEnd, shown.offset + length) - shown.offset;
    if (from < to) ranges.append({int(from), int(to - from), selected});
    find_.AddCurrent(shown.offset, length, &ranges);
    return ranges;
}

void TextView::SetFindMatcher(std::shared_ptr<const LineMatcher> matcher) {
    find_.SetMatcher(std::move(matcher));
    viewport()->update();
}

void TextView::SetCurrentMatch(std::optional<TextMatch> match) {
    find_.SetCurrent(match);
    viewport()->update();
}

void TextView::ShowFoundMatch(const TextMatch& match) {
    anchor_ = document_->NormalizeOffset(match.offset);
    caret_ = document_->NormalizeOffset(match.offset + match.length);
    desiredX_.reset();
    find_.SetCurrent(match);
    RestartBlink();
    // The end, then the start, so a match wider than the view shows from its beginning.
    EnsureVisible(caret_);
    EnsureVisible(anchor_);
    OfferSelection();
    emit ReaderMoved(ReaderMove::Select);
}

void TextView::paintEvent(QPaintEvent* event) {
    if (!firstTextPainted_ && document_->ByteSize() > 0) {
        firstTextPainted_ = true;
        qCInfo(lcTiming, "first paint of loaded text at %lld ms since the epoch, %lld lines",
               QDateTime::currentMSecsSinceEpoch(), document_->TextLineCount());
    }
    if (lcTiming().isInfoEnabled() && document_->ByteSize() != lastPaintedBytes_) {
        // What a benchmark of write-to-paint times needs: when new bytes first reached the screen.
        lastPaintedBytes_ = document_->ByteSize();
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        qCInfo(lcTiming, "paint of %lld bytes at %lld us since the epoch", static_cast<long long>(lastPaintedBytes_),
               static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    }
    QPainter painter(viewport());
    const QColor text = textColor_.isValid() ? textColor_ : palette().color(QPalette::Text);
    painter.setPen(text);
    const int rowHeight = layouts_.RowHeight();
    const qreal scroll = qreal(scrollX_);
    const qreal left = MarginX - scroll;
    const QRectF clip = event->rect();
    const int height = viewport()->height();
    const int width = viewport()->width();
    // The rules and the find marks share one budget: a paint spends 20 ms matching at most.
    const PaintBudget budget;
    colouring_->BeginPaint(palette(), text, budget);
    find_.BeginPaint(budget);
    // Lines the rules or the marks had no time for in this paint are done in the next one.
    const auto paintLeftWork = qScopeGuard([this] {
        if (colouring_->LeftWork() || find_.LeftWork()) QTimer::singleShot(0, this, [this] { viewport()->update(); });
    });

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
    if (layouts_.Wraps()) {
        const qint64 total = TotalPieces(*document_);
        qreal y = MarginY - qreal(top_.row) * rowHeight;
        for (qint64 piece = top_.piece; piece < total && y < height; ++piece) {
            const auto laid = layouts_.Piece(piece);
            const qreal bottom = y + qreal(laid->rows) * rowHeight;
            const PieceSpot spot = LocatePiece(*document_, piece);
            shown.push_back({laid, QPointF(left, y)});
            rows.push_back({spot.line, y, bottom, spot.index == 0});
            backgrounds.push_back({laid->line, laid, QRectF(0, y, width, bottom - y)});
            y = bottom;
        }
    } else {
        // One row a line; of a long line, only the pieces that reach into the view.
        const qreal shownLeft = std::max<qreal>(0, scroll - MarginX);
        const qreal shownRight = scroll + viewport()->width();
        qreal y = MarginY;
        for (qint64 line = LineOfRow(top_); line < document_->LineCount() && y < height; ++line, y += rowHeight) {
            const qint64 first = FirstPieceOfLine(*document_, line);
            const qint64 end = first + PiecesOfLine(*document_, line);
            rows.push_back({line, y, y + rowHeight, true});
            backgrounds.push_back({line, nullptr, QRectF(0, y, width, rowHeight)});
            // A paint lays out only what it shows: pieces placed by the widths known so far, and
            // of a long piece near the view's left edge only its head.
            for (qint64 piece = end - first == 1 ? first : layouts_.PieceNearX(line, shownLeft); piece < end; ++piece) {
                const qreal x = end - first == 1 ? 0 : layouts_.PieceX(piece);
                if (x > shownRight) break;
                auto painted = layouts_.PieceToPaint(piece, shownLeft - x, shownRight - x);
                // A piece narrower than its estimate can end before the view; the next one shows.
                if (!painted->head && !painted->endsLine && x + painted->width < shownLeft) continue;
                if (end - first == 1) backgrounds.back().piece = painted;
                shown.push_back({std::move(painted), QPointF(left + x, y)});
            }
        }
    }
    if (changeMarks_ != nullptr) PaintChangeMarks(painter, *changeMarks_, rows, viewport()->width(), palette());
    for (const LineOnScreen& b : backgrounds) {
        DrawLineBackground(painter, colouring_->Of(*document_, b.line, b.piece.get()), b.rows);
    }
    for (const PieceOnScreen& piece : shown) DrawPiece(painter, piece.piece, piece.origin, clip);
    // Rows wider than the estimate widen the horizontal range once they have been seen.
    if (layouts_.WidestRow() > shownWidest_) {
        shownWidest_ = layouts_.WidestRow();
        UpdateScrollBars();
    }
}
