/*
 * A read-only text view over either a whole TextDocument or a filter's LineSource (source_ set),
 * laid out as rows by rows_ and drawn by painter_ with colouring_'s rules and find_'s matches. The
 * selection is a pair of character offsets, anchor_ and caret_, kept normalized whenever the text
 * changes. Scroll bars are scaled through BarScale to at most mostBarValues_ values; syncingBars_
 * keeps the view's own bar updates from being taken as user scrolls. Growth of a document arrives
 * through ShowDocument and DocumentGrown, and a filter's changes through LinesChanged or
 * SyncSource, which input and painting call first. Copies run at once when small and on a
 * DocumentCopier thread otherwise, and selections are offered to the primary selection when they
 * are small enough.
 */
#include "TextView.h"

#include "BarScale.h"
#include "CachedScrollBar.h"
#include "CaretMotion.h"
#include "ChangeMarkPainting.h"
#include "ViewPainter.h"

#include "DocumentCopier.h"
#include "DocumentLimit.h"
#include "FilteredLines.h"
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
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>

#include <QDateTime>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>

// Off by default; QT_LOGGING_RULES="kelmora.timing=true" makes the view say when it first paints
// a loaded text, for measuring the program from its start (bench/EndToEnd).
Q_LOGGING_CATEGORY(lcTiming, "kelmora.timing", QtWarningMsg)

namespace {

// The caret stops blinking after this many blinks without input, so an idle window costs nothing.
constexpr int BlinksBeforeRest = 20;
// Period of the timer that scrolls one row per tick while a drag holds the pointer above or below
// the viewport.
constexpr int DragScrollMs = 40;
// A rectangle's int coordinates hold a place far off screen as this far.
constexpr qreal FarOff = qreal(1 << 30);

// Keys the window's menu owns.
bool IsMenuKey(const QKeyEvent* key) {
    // Exactly Ctrl: with Shift or any other modifier added, these keys are the view's again.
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

// painter_ is handed *colouring_, so colouring_ must already exist when painter_ is built.
TextView::TextView(QWidget* parent)
    : QAbstractScrollArea(parent),
      document_(TextDocument::Empty()),
      mostBarValues_(int(BarScale::kMostValues)),
      colouring_(std::make_unique<RuleColouring>()),
      painter_(std::make_unique<ViewPainter>(rows_, *colouring_, find_)) {
    setFocusPolicy(Qt::StrongFocus);
    // The view takes no typed text, only navigation keys, so the input method has nothing to
    // compose into.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    // The pointer over the gutter is an arrow, as it has no text to point into.
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    rows_.Layouts().SetFont(font());
    rows_.SetDocument(document_.get());
    // The mark bar replaces the default vertical bar; the scroll area takes ownership of both bars
    // once they are set.
    markBar_ = new ChangeMarkScrollBar(this);
    setVerticalScrollBar(markBar_);
    setHorizontalScrollBar(new CachedScrollBar(Qt::Horizontal, this));
    // Each bar action goes through BarStep, which replaces the step of a scaled bar, where one
    // value can span many lines or pixels.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { BarStep(Qt::Vertical, action); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { BarStep(Qt::Horizontal, action); });
    // With no bars the view wraps (see WrapWidth); Reset then lays out the empty document.
    SetScrollBars(ScrollBars::None);
    Reset();
}

void TextView::SetChangeMarks(const ChangeMarks* marks) {
    changeMarks_ = marks;
    ChangeMarksChanged();
}

void TextView::ChangeMarksChanged() {
    // A filter's rows are not the file's lines the track's marks stand for: its rows show them.
    markBar_->SetMarks(!source_ ? changeMarks_ : nullptr, LinesOfText().LineCount().get());
    viewport()->update();
    emit LooksChanged();
}

TextView::~TextView() = default;

void TextView::SetBookmarks(const Bookmarks* marks) {
    bookmarks_ = marks;
    BookmarksChanged();
}

void TextView::BookmarksChanged() {
    markBar_->SetBookmarks(!source_ ? bookmarks_ : nullptr, LinesOfText().LineCount().get());
    viewport()->update();
    emit LooksChanged();
}

void TextView::SetLineNumbers(bool shown) {
    lineNumbers_ = shown;
    UpdateGutter();
}

int TextView::TextWidth() const {
    return viewport()->width() - gutter_;
}

void TextView::UpdateGutter() {
    // The gutter is sized for the digits of the largest number shown, at least 1, and is 0 when
    // numbers are hidden.
    const int width = lineNumbers_ ? ::GutterWidth(font(), std::max<qint64>(1, LargestNumber())) : 0;
    // An unchanged width skips Relayout, so a growing document relays its rows only when the
    // number gains a digit.
    if (width == gutter_) return;
    gutter_ = width;
    Relayout();
}

void TextView::SetDocument(std::shared_ptr<TextDocument> document) {
    // A null document becomes the empty one, so document_ is never null.
    document_ = document ? std::move(document) : TextDocument::Empty();
    source_ = nullptr;
    Reset();
}

void TextView::SetLines(const LineSource* lines) {
    document_ = TextDocument::Empty();
    // A null source still leaves filter mode on, showing an empty filter rather than the whole
    // document.
    static const FilteredLines none;
    source_ = lines ? lines : &none;
    Reset();
}

void TextView::LinesChanged(qint64 firstRow) {
    if (!source_) return;
    sourceRevision_ = source_->Revision();
    const qint64 rows = source_->LineCount().get();
    // No rows show as the empty text's one empty line, read from the empty text.
    if ((rows > 0) != (&LinesOfText() == source_)) {
        // The top is taken before SetLines and put back afterwards, so the view stays where it
        // was.
        const RowSpot top = rows_.Top();
        rows_.SetLines(rows > 0 ? source_ : nullptr);
        rows_.SetTop(top);
        colouring_->Forget();
        find_.ForgetFrom(0);
    } else if (rows > 0) {
        // Layouts are dropped from firstRow on, but the tables are cleared entirely.
        rows_.Layouts().ForgetFrom(firstRow);
        rows_.Layouts().Tables().Clear();
        // The rules and the find marks keep the file's lines, which rows before firstRow show still.
        const qint64 row = std::min(firstRow, rows);
        const qint64 fileFrom = row > 0 ? source_->FileLine(LineNumber(row - 1)).get() + 1 : 0;
        colouring_->ForgetFrom(fileFrom);
        find_.ForgetFrom(fileFrom);
    }
    // The row count may have shrunk, so both ends of the selection are brought back inside the
    // text.
    anchor_ = Normalize(anchor_);
    caret_ = Normalize(caret_);
    UpdateGutter();
    UpdateScrollBars();
    viewport()->update();
}

void TextView::SyncSource() {
    // Catches up with a filter that changed without LinesChanged being called; a matching revision
    // costs nothing.
    if (source_ && source_->Revision() != sourceRevision_) LinesChanged(0);
}

qint64 TextView::LargestNumber() const {
    if (!source_) return document_->TextLineCount();
    const qint64 rows = source_->LineCount().get();
    return rows > 0 ? source_->FileLine(LineNumber(rows - 1)).get() + 1 : 1;
}

std::shared_ptr<const TextDocument> TextView::CopiedDocument() const {
    return source_ ? source_->Document() : document_;
}

// An upper bound in whole lines: bytes from the start of the first line touched to the end of the
// last. The ends may come in either order, and negative ends clamp to 0.
qint64 TextView::SpanBytes(qint64 from, qint64 to) const {
    const LineSource& d = LinesOfText();
    const LineNumber first = d.LineOfOffset(CharOffset(std::max<qint64>(0, std::min(from, to))));
    const LineNumber last = d.LineOfOffset(CharOffset(std::max<qint64>(0, std::max(from, to))));
    return d.LineByteEnd(last).get() - d.LineByteStart(first).get();
}

void TextView::ShowDocument(std::shared_ptr<TextDocument> document) {
    // The same document means it has grown, so only its new part is refreshed; Reset would lose
    // the selection and the scroll position.
    if (document && document == document_) {
        DocumentGrown();
        return;
    }
    SetDocument(std::move(document));
}

void TextView::DocumentGrown() {
    // In filter mode, or with no new revision, there is nothing to refresh.
    if (source_ || document_->Revision() == revision_) return;
    const qint64 oldLast = shownState_.lineCount - 1;
    rows_.Layouts().ForgetFrom(oldLast);
    colouring_->ForgetFrom(oldLast);
    rows_.Layouts().Tables().Trim(oldLast, shownState_.position);
    revision_ = document_->Revision();
    // shownState_ is taken only after Trim has used the old position.
    shownState_ = document_->State();
    find_.ForgetFrom(oldLast);
    anchor_ = Normalize(anchor_);
    caret_ = Normalize(caret_);
    UpdateGutter();
    UpdateScrollBars();
    viewport()->update();
}

void TextView::Clear() {
    SetDocument(nullptr);
}

void TextView::Reset() {
    // The QPointer lets a handler that outlives the view emit nothing.
    document_->SetStaleHandler([view = QPointer<TextView>(this)] {
        if (view) emit view->ContentStale();
    });
    revision_ = document_->Revision();
    shownState_ = document_->State();
    if (source_) {
        sourceRevision_ = source_->Revision();
        // An empty filter sets no lines, so rows_ show the empty text's one empty line, as
        // LinesChanged also arranges.
        rows_.SetLines(source_->LineCount().get() > 0 ? source_ : nullptr);
    } else {
        rows_.SetDocument(document_.get());
    }
    colouring_->Forget();
    find_.ForgetFrom(0);
    find_.SetCurrent(std::nullopt);
    // Every new text starts with the caret at 0 and no selection.
    anchor_ = caret_ = 0;
    desiredX_.reset();
    selecting_ = false;
    doubleClick_.reset();
    ScrollToLeftEdge();
    UpdateGutter();
    UpdateScrollBars();
    if (source_) {
        // In filter mode these withdraw the marks from the bar, as a filter's rows are not the
        // file's lines.
        ChangeMarksChanged();
        BookmarksChanged();
    }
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
    return LinesOfText().TextLength().get();
}

qint64 TextView::LineCount() const {
    return LinesOfText().TextLineCount().get();
}

qint64 TextView::SelStart() const {
    return std::min(anchor_, caret_);
}

qint64 TextView::SelLength() const {
    return std::abs(caret_ - anchor_);
}

void TextView::SetCaret(qint64 offset) {
    // Collapses the selection onto the caret.
    anchor_ = caret_ = Normalize(offset);
    desiredX_.reset();
    RestartBlink();
    viewport()->update();
}

void TextView::JumpTo(qint64 offset) {
    SetCaret(offset);
    ShowWithContext(caret_);
}

void TextView::ShowWithContext(qint64 offset) {
    offset = Normalize(offset);
    // If TopForJump gives no top, EnsureVisible alone scrolls the least needed.
    if (const std::optional<RowSpot> top = rows_.TopForJump(rows_.Locate(offset).row)) SetTop(*top);
    EnsureVisible(offset);
}

void TextView::ScrollCaret() {
    EnsureVisible(caret_);
}

bool TextView::CaretOnLastLine() const {
    const LineSource& d = LinesOfText();
    // Normalizing TextLength - 1 keeps the last line valid for an empty text as well, where
    // TextLength - 1 is -1.
    return d.LineOfOffset(CharOffset(caret_)) >= d.LineOfOffset(d.NormalizeOffset(d.TextLength() - CharOffset(1)));
}

bool TextView::ShowsLastLine() {
    const RowSpot end = rows_.Locate(Normalize(TextLength() - 1)).row;
    const int rows = FullRows();
    // RowsFromTop counts rows from the top to end, stopping after rows; with 30 full rows and the
    // end 12 rows down, this gives true.
    const std::optional<qint64> below = rows_.RowsFromTop(end, rows);
    // Above the top only when the view shows no more than the empty line after it.
    return below ? *below < rows : end < rows_.Top();
}

void TextView::ScrollCaretRow() {
    ScrollRowIntoView(rows_.Locate(caret_).row);
    viewport()->update();
}

void TextView::EmitScrolled(RowSpot before) {
    // Top is compared before and after, so at most one of the two signals is emitted.
    if (rows_.Top() < before) emit ReaderMoved(ReaderMove::ScrollUp);
    if (before < rows_.Top()) emit ReaderMoved(ReaderMove::ScrollDown);
}

void TextView::SetScrollBars(ScrollBars mode) {
    mode_ = mode;
    const bool horizontal = mode == ScrollBars::Horizontal || mode == ScrollBars::Both;
    const bool vertical = mode == ScrollBars::Vertical || mode == ScrollBars::Both;
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Wrapping depends on the mode, so the layouts follow it.
    Relayout();
    emit LooksChanged();
}

void TextView::SetTextColor(const QColor& color) {
    textColor_ = color;
    viewport()->update();
}

void TextView::SetHighlightRules(std::vector<HighlightRule> rules) {
    colouring_->SetRules(std::move(rules));
    viewport()->update();
    emit LooksChanged();
}

const std::vector<HighlightRule>& TextView::HighlightRules() const {
    return colouring_->Rules();
}

void TextView::SetHighlightEnabled(bool enabled) {
    colouring_->SetEnabled(enabled);
    viewport()->update();
    emit LooksChanged();
}

void TextView::SetAnsiColours(bool on) {
    painter_->SetAnsiColours(on);
    viewport()->update();
    emit LooksChanged();
}

bool TextView::AnsiColours() const {
    return painter_->AnsiColours();
}

void TextView::Select(qint64 anchor, qint64 caret) {
    anchor_ = Normalize(anchor);
    caret_ = Normalize(caret);
    desiredX_.reset();
    RestartBlink();
    EnsureVisible(caret_);
}

bool TextView::HighlightEnabled() const {
    return colouring_->Enabled();
}

std::vector<bool> TextView::HighlightFlags() const {
    return colouring_->Flags();
}

void TextView::CopySelection() {
    // An empty selection leaves the clipboard untouched.
    if (anchor_ == caret_) return;
    CopyRange(SelStart(), SelStart() + SelLength());
}

void TextView::CopyRange(qint64 from, qint64 to) {
    // Empty or reversed ranges copy nothing.
    if (from >= to) return;
    // The newer copy wins: the older one must not land on the clipboard after it.
    if (copier_) copier_->Cancel();
    // The snapshot is shared with the copier thread, which may outlive this call.
    auto snapshot = std::make_shared<const DocumentSnapshot>(CopiedDocument());
    // A filter is measured by the whole lines its span touches, a document by CopySpanBytes; at
    // most copyOnTheSpotBytes_ copies on the GUI thread.
    const bool onTheSpot = (source_ ? SpanBytes(from, to) : CopySpanBytes(*snapshot, from, to)) <= copyOnTheSpotBytes_;
    std::optional<CopyRows> rows;
    // Row offsets apply only while the rows read the source; an empty filter copies from the empty
    // text.
    if (source_ && &LinesOfText() == source_) {
        const LineNumber first = source_->LineOfOffset(CharOffset(from));
        const LineNumber last = source_->LineOfOffset(CharOffset(to));
        // At once the source answers itself; a thread gets a copy of which line each row shows.
        rows = CopyRows{onTheSpot ? std::shared_ptr<const LineSource>(std::shared_ptr<const LineSource>(), source_)
                                  : source_->RowsCopy(),
                        first.get(), from - source_->LineCharStart(first).get(), last.get(),
                        to - source_->LineCharStart(last).get()};
    }
    if (onTheSpot) {
        CopyControl control;
        control.limit = CopyLimit();
        const CopiedText copied =
            rows ? CopyRowsText(*snapshot, *rows, control) : CopyText(*snapshot, from, to, control);
        // An empty or failed copy leaves the clipboard with what it held before.
        if (copied.outcome == CopyOutcome::Done && !copied.utf8.isEmpty())
            QGuiApplication::clipboard()->setMimeData(CopiedTextData(copied.utf8));
        emit CopyEnded(copied.outcome);
        return;
    }
    // The copier is made once and reused; Cancel above stops any copy still running.
    if (!copier_) {
        copier_ = new DocumentCopier(this);
        connect(copier_, &DocumentCopier::Progress, this, [this](qint64, qint64 done, qint64 total) {
            // Progress is in percent: 250 of 1000 done gives 25. A total of 0 is not reported.
            if (total > 0) emit CopyProgress(int(done * 100 / total));
        });
        connect(copier_, &DocumentCopier::Finished, this, &TextView::CopyFinished);
    }
    copier_->Start({std::move(snapshot), from, to, CopyLimit(), std::move(rows)});
    emit CopyProgress(0);
}

void TextView::CopyFinished(const CopyResult& result) {
    const CopiedText& copied = result.text;
    if (copied.outcome == CopyOutcome::Done && !copied.utf8.isEmpty()) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setMimeData(CopiedTextData(copied.utf8));
        // Still the selection copied: the text just built is the primary selection too, the same
        // array, where the selection alone was too large to offer.
        const bool selected = result.request.snapshot->Document().get() == CopiedDocument().get() &&
                              SelStart() == result.request.from && SelStart() + SelLength() == result.request.to;
        if (selected && clipboard->supportsSelection())
            clipboard->setMimeData(CopiedTextData(copied.utf8), QClipboard::Selection);
    }
    emit CopyEnded(copied.outcome);
}

void TextView::CancelCopy() {
    // Nothing running means no CopyEnded, so a finished copy is never reported twice.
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
    // A negative limit means the document limit.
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
    // An empty selection, or a platform with no primary selection, offers nothing.
    if (anchor_ == caret_ || !clipboard->supportsSelection()) return;
    const qint64 from = SelStart();
    const qint64 to = from + SelLength();
    // Another program asks for the primary selection on the GUI thread and waits for all of it:
    // a selection too large to build at once is not offered (until Ctrl+C has built its text),
    // rather than a middle-click elsewhere holding the window for seconds, or pasting an older
    // selection.
    if ((source_ ? SpanBytes(from, to) : CopySpanBytes(DocumentSnapshot(document_), from, to)) > copyOnTheSpotBytes_) {
        // Clearing the selection ensures a paste elsewhere does not bring back an older one.
        clipboard->clear(QClipboard::Selection);
        return;
    }
    // A filter's rows are offered as built now: a SelectionOffer reads one stretch of a document.
    if (source_)
        clipboard->setMimeData(CopiedTextData(SelectedText().toUtf8()), QClipboard::Selection);
    else
        clipboard->setMimeData(new SelectionOffer(document_, from, to), QClipboard::Selection);
}

qint64 TextView::TopPiece() {
    // When wrapping, the top is already a piece. Otherwise it is the piece at the left edge of the
    // visible text, with the margin removed from scrollX_.
    if (rows_.Layouts().Wraps()) return rows_.Top().piece;
    return rows_.Layouts().PieceAtX(rows_.LineOfRow(rows_.Top()), qreal(std::max<qint64>(0, scrollX_ - kViewMarginX)));
}

QString TextView::SelectedText() const {
    return LinesOfText().Text(CharOffset(SelStart()), CharOffset(SelStart() + SelLength()));
}

qreal TextView::WrapWidth() const {
    // The view wraps only when it has no horizontal bar, and always at least one character wide.
    const bool wraps = mode_ == ScrollBars::None || mode_ == ScrollBars::Vertical;
    if (!wraps) return 0;
    return std::max<qreal>(rows_.Layouts().CharWidth(), TextWidth() - 2 * kViewMarginX);
}

// Keeps the top row's text at the top when the layouts change.
void TextView::Relayout() {
    rows_.Layouts().SetWrapWidth(WrapWidth());
    rows_.SetFullRows(FullRows());
    // Setting the top again puts the top row's text back at the top under the new layouts.
    rows_.SetTop(rows_.Top());
    if (rows_.Layouts().Wraps()) ScrollToLeftEdge();
    UpdateScrollBars();
    // resizeEvent judges the caret by this row count, taken before the next resize changes it.
    laidOutRows_ = FullRows();
    viewport()->update();
}

int TextView::FullRows() const {
    // At least one row: a 410-pixel viewport with a margin of 10 and rows of 20 pixels gives 20.
    return std::max(1, (viewport()->height() - kViewMarginY) / rows_.Layouts().RowHeight());
}

bool TextView::CaretWithin(int rows) {
    const std::optional<qint64> at = rows_.RowsFromTop(rows_.Locate(caret_).row, rows);
    // RowsFromTop gives no value for rows beyond the limit, so the caret must lie in [0, rows).
    return at && *at >= 0 && *at < rows;
}

void TextView::UpdateScrollBars() {
    rows_.SetFullRows(FullRows());
    const RowSpot maxTop = rows_.MaxTop();
    // A layout or size change may move the last possible top above the current top.
    if (maxTop < rows_.Top()) rows_.SetTop(maxTop);
    const RowSpot top = rows_.Top();
    // The setValue calls below would otherwise reach scrollContentsBy as a user scroll.
    syncingBars_ = true;
    QScrollBar* vertical = verticalScrollBar();
    if (rows_.Layouts().Wraps()) {
        // The bar counts pieces; a page is about a screen of rows, judged by the piece at the top.
        verticalExtent_ = maxTop.piece + (maxTop.row > 0 ? 1 : 0);
        const BarScale scale(verticalExtent_, mostBarValues_);
        vertical->setRange(0, scale.Maximum());
        // With 30 rows and a top piece that wraps to 10 rows, a page is 3 pieces.
        vertical->setPageStep(scale.StepOf(std::max(1, FullRows() / rows_.Layouts().RowsOf(top.piece))));
        vertical->setSingleStep(1);
        // At a maxTop inside a piece, the value is past that piece, so the bar stands at its end.
        vertical->setValue(scale.ValueOf(top == maxTop && maxTop.row > 0 ? maxTop.piece + 1 : top.piece));
        horizontalExtent_ = 0;
    } else {
        // One row a line: the bar counts lines.
        verticalExtent_ = rows_.LineOfRow(maxTop);
        const BarScale scale(verticalExtent_, mostBarValues_);
        vertical->setRange(0, scale.Maximum());
        vertical->setPageStep(scale.StepOf(FullRows()));
        vertical->setSingleStep(1);
        vertical->setValue(scale.ValueOf(rows_.LineOfRow(top)));
        // The range is set by whichever is wider: the estimate from the longest line's units, or
        // the widest row laid out so far.
        const qreal estimate = rows_.Layouts().RowEstimate(LinesOfText().MaxLineUnits().get());
        shownWidest_ = rows_.Layouts().WidestRow();
        const qreal content = std::max(estimate, shownWidest_) + 2 * kViewMarginX + 1;
        // Far beyond any row: a line of 2^62 pixels would need an exabyte of text.
        horizontalExtent_ = qint64(std::clamp<qreal>(std::ceil(content) - TextWidth(), 0, qreal(1LL << 62)));
    }
    SyncHorizontalBar();
    syncingBars_ = false;
}

void TextView::SyncHorizontalBar() {
    // scrollX_ is clamped here, so every path that sets it ends inside the range.
    scrollX_ = std::clamp<qint64>(scrollX_, 0, horizontalExtent_);
    const BarScale scale(horizontalExtent_, mostBarValues_);
    QScrollBar* horizontal = horizontalScrollBar();
    // Set by us, not the user: the scroll handler must not take it for a scroll of the text.
    const bool syncing = syncingBars_;
    syncingBars_ = true;
    horizontal->setRange(0, scale.Maximum());
    horizontal->setPageStep(scale.StepOf(std::max(1, TextWidth())));
    horizontal->setSingleStep(scale.StepOf(std::max(1, int(rows_.Layouts().CharWidth()))));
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
        // Steps in rows or pages, as one value of a scaled bar may be many lines.
        ScrollRows(steps * (page ? FullRows() : 1));
    } else {
        // A single step is one character width and a page is the text width, at least 1 pixel
        // each.
        scrollX_ += steps * (page ? std::max(1, TextWidth()) : std::max(1, int(rows_.Layouts().CharWidth())));
        SyncHorizontalBar();
        viewport()->update();
    }
}

void TextView::ShowLineAtTop(qint64 line) {
    SetTop(rows_.LineRow(std::clamp<qint64>(line, 0, document_->LineCount() - 1)));
}

void TextView::SetTop(RowSpot top) {
    rows_.SetTop(top);
    UpdateScrollBars();
    viewport()->update();
}

void TextView::scrollContentsBy(int dx, int dy) {
    // Only the user's scrolling moves the text; UpdateScrollBars and SyncHorizontalBar set
    // syncingBars_ while they move the bars.
    if (syncingBars_) return;
    const RowSpot before = rows_.Top();
    if (dy != 0) {
        const qint64 at = BarScale(verticalExtent_, mostBarValues_).PositionOf(verticalScrollBar()->value());
        // The bar value maps back through the scale to a piece (row 0 of it) when wrapping, or to
        // a line otherwise.
        const RowSpot wanted = rows_.Layouts().Wraps() ? RowSpot{at, 0} : rows_.LineRow(at);
        rows_.SetTop(wanted);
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
    if (caretShown) ScrollRowIntoView(rows_.Locate(caret_).row);
}

RowSpot TextView::RowAtPoint(QPoint point) {
    // floor keeps points above the first row negative: y one pixel above the margin gives -1, the
    // row above the top.
    const int rowIndex = int(std::floor(qreal(point.y() - kViewMarginY) / rows_.Layouts().RowHeight()));
    return rows_.MoveRows(rows_.Top(), rowIndex);
}

qint64 TextView::LineAtY(int y) {
    const qint64 index = qint64(std::floor(qreal(y - kViewMarginY) / rows_.Layouts().RowHeight()));
    // -1 means no line: above the first row, or below the last.
    if (index < 0) return -1;
    const RowSpot at = rows_.MoveRows(rows_.Top(), index);
    // MoveRows stops at the last row: a place below it shows none.
    const std::optional<qint64> reached = rows_.RowsFromTop(at, index + 1);
    if (!reached || *reached != index) return -1;
    return rows_.LineOfRow(at);
}

qint64 TextView::OffsetAtPoint(QPoint point) {
    const RowSpot at = RowAtPoint(point);
    // The x position in the text is x minus the gutter and the margin, plus the horizontal scroll.
    return rows_.OffsetAt(at, qreal(point.x() - gutter_ - kViewMarginX) + qreal(scrollX_));
}

void TextView::ScrollRowIntoView(RowSpot row) {
    // A row above the top becomes the top. A row below the last full row becomes the last full
    // row, so with 30 full rows the top is 29 rows above it.
    if (row < rows_.Top()) {
        SetTop(row);
    } else {
        const RowSpot lowest = rows_.MoveRows(row, -(FullRows() - 1));
        if (rows_.Top() < lowest) SetTop(lowest);
    }
}

void TextView::EnsureVisible(qint64 offset) {
    const CaretSpot spot = rows_.Locate(offset);
    ScrollRowIntoView(spot.row);
    if (!rows_.Layouts().Wraps()) {
        const qint64 width = TextWidth() - 2 * kViewMarginX;
        const qint64 x = qint64(spot.x);
        // A caret past the known range recomputes the range first, from rows laid out since.
        if (x > horizontalExtent_ + width) UpdateScrollBars();
        if (x < scrollX_) {
            // Moving left puts the caret a third of the width in: width 900, x 100, scrollX_ 500
            // gives max(0, 100 - 300) = 0.
            scrollX_ = std::max<qint64>(0, x - width / 3);
        } else if (x >= scrollX_ + width) {
            // Moving right puts the caret a third of the width from the right edge: width 900, x
            // 1000 gives scrollX_ 401 and the caret at 599. The extent grows first so the clamp
            // keeps it.
            horizontalExtent_ = std::max(horizontalExtent_, x - width + 1 + width / 3);
            scrollX_ = x - width + 1 + width / 3;
        }
        SyncHorizontalBar();
    }
    viewport()->update();
}

QRect TextView::OffsetRect(qint64 offset) {
    const CaretSpot spot = rows_.Locate(Normalize(offset));
    const int rowHeight = rows_.Layouts().RowHeight();
    // Rows past a screen and two get no count; they are placed above or below the viewport, so
    // their rectangle repaints nothing visible.
    const std::optional<qint64> rows = rows_.RowsFromTop(spot.row, FullRows() + 2);
    const int y = rows ? kViewMarginY + int(*rows) * rowHeight
                       : (spot.row < rows_.Top() ? -2 * rowHeight : viewport()->height() + rowHeight);
    const int x =
        int(std::clamp<qreal>(gutter_ + kViewMarginX + std::floor(spot.x) - qreal(scrollX_), -FarOff, FarOff));
    return QRect(x, y, 1, rowHeight);
}

void TextView::MoveCaret(qint64 offset, bool extend) {
    caret_ = Normalize(offset);
    // With extend, the anchor stays and the selection grows or shrinks.
    if (!extend) anchor_ = caret_;
    RestartBlink();
    EnsureVisible(caret_);
}

void TextView::SelectWordAt(qint64 offset) {
    // RunAt gives the two ends of the run at the offset, taken as anchor and caret.
    std::tie(anchor_, caret_) = RunAt(rows_, offset);
}

void TextView::SelectLineAt(qint64 offset) {
    std::tie(anchor_, caret_) = LineSpanAt(LinesOfText(), offset);
}

void TextView::ScrollRows(qint64 rows) {
    SetTop(rows_.MoveRows(rows_.Top(), rows));
}

void TextView::keyPressEvent(QKeyEvent* event) {
    SyncSource();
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
    const RowSpot topBefore = rows_.Top();
    // desiredX_ keeps the x of the first of a run of up and down moves, so passing a short line
    // does not pull the caret left for the lines after it.
    auto vertical = [&](qint64 rows) {
        const CaretSpot spot = rows_.Locate(caret_);
        if (!desiredX_) desiredX_ = spot.x;
        const RowSpot target = rows_.MoveRows(spot.row, rows);
        const qreal x = *desiredX_;
        // At the first or last row the target is the same row and the caret stays.
        MoveCaret(target == spot.row ? caret_ : rows_.OffsetAt(target, x), shift);
        desiredX_ = x;
    };
    switch (event->key()) {
    case Qt::Key_Left:
        desiredX_.reset();
        // Left with a selection and no Shift collapses to the selection's start; Right collapses
        // to its end.
        MoveCaret(hasSelection && !shift ? SelStart() : PreviousCaretPosition(rows_, caret_, control), shift);
        break;
    case Qt::Key_Right:
        desiredX_.reset();
        MoveCaret(hasSelection && !shift ? SelStart() + SelLength() : NextCaretPosition(rows_, caret_, control), shift);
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
        // The top is taken before the caret moves; setting it afterwards makes the view move a
        // whole page even where the caret's own scroll differed, and EnsureVisible keeps the caret
        // on screen.
        const RowSpot top = rows_.MoveRows(rows_.Top(), rows);
        vertical(rows);
        SetTop(top);
        EnsureVisible(caret_);
        break;
    }
    case Qt::Key_Home:
        desiredX_.reset();
        MoveCaret(control ? 0 : RowEdge(rows_, caret_, false), shift);
        break;
    case Qt::Key_End:
        desiredX_.reset();
        MoveCaret(control ? TextLength() : RowEdge(rows_, caret_, true), shift);
        break;
    default: event->ignore(); return;
    }
    // Only extending moves offer the selection.
    if (shift) OfferSelection();
    event->accept();
    const int key = event->key();
    // Ctrl+Up and Ctrl+Down only scroll, so they report a scroll, not a caret move.
    if (control && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        EmitScrolled(topBefore);
    } else {
        const bool towardEnd = key == Qt::Key_End || key == Qt::Key_PageDown;
        emit ReaderMoved(towardEnd ? ReaderMove::EndKey : ReaderMove::Key);
    }
}

void TextView::keyReleaseEvent(QKeyEvent* event) {
    QAbstractScrollArea::keyReleaseEvent(event);
    // Held keys repeat; only the real release is reported.
    if (!event->isAutoRepeat()) emit KeyReleased();
}

void TextView::mousePressEvent(QMouseEvent* event) {
    SyncSource();
    const QPoint point = event->position().toPoint();
    // A third press counts only within the double-click interval and drag distance of the double
    // click recorded in mouseDoubleClickEvent.
    const bool third =
        doubleClick_ && event->button() == Qt::LeftButton &&
        event->timestamp() - doubleClick_->first < quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
        (point - doubleClick_->second).manhattanLength() <= QGuiApplication::styleHints()->startDragDistance();
    // Reset on every press, so a fourth click starts over.
    doubleClick_.reset();
    if (event->button() == Qt::LeftButton) leftHeld_ = true;
    if (third) {
        desiredX_.reset();
        SelectLineAt(Normalize(OffsetAtPoint(point)));
        OfferSelection();
        RestartBlink();
        viewport()->update();
    } else if (event->button() == Qt::LeftButton) {
        desiredX_.reset();
        // In the gutter, the start of the line whose number is beside the click.
        const qint64 offset = point.x() < gutter_
                                  ? LinesOfText().LineCharStart(LineNumber(rows_.LineOfRow(RowAtPoint(point)))).get()
                                  : OffsetAtPoint(point);
        const bool extend = event->modifiers() & Qt::ShiftModifier;
        caret_ = Normalize(offset);
        if (!extend) anchor_ = caret_;
        // selecting_ lets mouseMoveEvent extend the selection while the left button is held.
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
    caret_ = Normalize(OffsetAtPoint(point));
    EnsureVisible(caret_);
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    // The shape is set only when it changes.
    const Qt::CursorShape shape = event->position().x() < gutter_ ? Qt::ArrowCursor : Qt::IBeamCursor;
    if (viewport()->cursor().shape() != shape) viewport()->setCursor(shape);
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    DragTo(event->position().toPoint());
    const bool outside = !viewport()->rect().contains(dragPoint_);
    // The timer runs only while the pointer is outside the viewport, and stops once it returns.
    if (outside && !dragTimer_.isActive()) dragTimer_.start(DragScrollMs, this);
    if (!outside) dragTimer_.stop();
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const bool dragged = selecting_;
        selecting_ = false;
        leftHeld_ = false;
        dragTimer_.stop();
        // A drag offers its selection once, at release, rather than on every move.
        if (dragged) OfferSelection();
        // A release where the button went down moves nothing: the press has told it already.
        if (dragged && anchor_ != caret_) emit ReaderMoved(ReaderMove::Click);
    }
    emit MouseReleased();
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        desiredX_.reset();
        SelectWordAt(Normalize(OffsetAtPoint(event->position().toPoint())));
        // Time and place are kept for a third click to select the line.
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
        // 120 units a notch, times wheelScrollLines; fractions carry over, so with 3 lines a
        // touchpad sending 20 units builds up half a row and scrolls on the next event. Positive
        // angles scroll up.
        wheelRows_ -= angle.y() / 120.0 * QApplication::wheelScrollLines();
        const qint64 rows = qint64(wheelRows_);
        wheelRows_ -= rows;
        const RowSpot before = rows_.Top();
        if (rows != 0) ScrollRows(rows);
        EmitScrolled(before);
    } else {
        const int delta = angle.x() != 0 ? angle.x() : angle.y();
        // Integer division: deltas under 120 scroll nothing sideways; each full notch moves 3
        // characters.
        scrollX_ -= qint64(delta / 120 * 3) * std::max(1, int(rows_.Layouts().CharWidth()));
        SyncHorizontalBar();
        viewport()->update();
    }
    event->accept();
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("コピー(&C)"));
    // Copy is disabled with no selection.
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
        // The new font changes the row height, the character width and the gutter's digits, so all
        // three are relaid.
        rows_.Layouts().SetFont(font());
        UpdateGutter();
        Relayout();
    } else if (event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

void TextView::RestartBlink() {
    caretShown_ = true;
    blinks_ = 0;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The caret toggles every half flash time, and only with focus; a flash time of 0 leaves it
    // shown and still.
    if (hasFocus() && flash > 0) blinkTimer_.start(flash / 2, this);
}

void TextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blinkTimer_.timerId()) {
        caretShown_ = !caretShown_;
        // Blinks are counted on each show, so the caret rests shown after BlinksBeforeRest of
        // them.
        if (caretShown_ && ++blinks_ >= BlinksBeforeRest) blinkTimer_.stop();
        // Only the caret's own rectangle: a blink must not cost a repaint of the whole text.
        viewport()->update(OffsetRect(caret_).adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == dragTimer_.timerId()) {
        const QRect area = viewport()->rect();
        // The timer steps one row toward the pointer, then extends the selection to it again.
        if (dragPoint_.y() < area.top())
            ScrollRows(-1);
        else if (dragPoint_.y() > area.bottom())
            ScrollRows(1);
        DragTo(dragPoint_);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextView::SetFindMatcher(std::shared_ptr<const LineMatcher> matcher) {
    find_.SetMatcher(std::move(matcher));
    viewport()->update();
    emit LooksChanged();
}

void TextView::SetCurrentMatch(std::optional<TextMatch> match) {
    find_.SetCurrent(match);
    viewport()->update();
}

void TextView::ShowFoundMatch(const TextMatch& match) {
    anchor_ = Normalize(match.offset);
    caret_ = Normalize(match.offset + match.length);
    desiredX_.reset();
    find_.SetCurrent(match);
    RestartBlink();
    // With context around its start; then sideways its end and its start, so a match wider than
    // the view shows from its beginning.
    ShowWithContext(anchor_);
    EnsureVisible(caret_);
    EnsureVisible(anchor_);
    OfferSelection();
    emit ReaderMoved(ReaderMove::Select);
}

void TextView::paintEvent(QPaintEvent* event) {
    SyncSource();
    // Each timing message is logged once per view, the first time its kind of document is painted
    // with bytes in it.
    if (!firstScreenPainted_ && document_->IsFirstScreen() && document_->ByteSize() > 0) {
        firstScreenPainted_ = true;
        qCInfo(lcTiming, "first paint of a first screen at %lld ms since the epoch",
               QDateTime::currentMSecsSinceEpoch());
    }
    if (!firstTextPainted_ && document_->ByteSize() > 0 && !document_->IsFirstScreen()) {
        firstTextPainted_ = true;
        qCInfo(lcTiming, "first paint of loaded text at %lld ms since the epoch, %lld lines",
               QDateTime::currentMSecsSinceEpoch(), document_->TextLineCount());
    }
    // Logs each paint whose byte count differs from the last one, only while the category is on.
    if (lcTiming().isInfoEnabled() && document_->ByteSize() != lastPaintedBytes_) {
        // What a benchmark of write-to-paint times needs: when new bytes first reached the screen.
        lastPaintedBytes_ = document_->ByteSize();
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        qCInfo(lcTiming, "paint of %lld bytes at %lld us since the epoch", static_cast<long long>(lastPaintedBytes_),
               static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    }
    QPainter painter(viewport());
    ViewFrame frame;
    // The selection is passed as ordered ends, whichever way it was made.
    frame.selStart = SelStart();
    frame.selEnd = SelStart() + SelLength();
    frame.caret = caret_;
    frame.caretShown = hasFocus() && caretShown_;
    frame.scrollX = scrollX_;
    frame.width = viewport()->width();
    frame.height = viewport()->height();
    frame.palette = palette();
    frame.text = textColor_.isValid() ? textColor_ : palette().color(QPalette::Text);
    frame.changeMarks = changeMarks_;
    frame.gutter = gutter_;
    frame.bookmarks = bookmarks_;
    // An empty filter shows the empty text's line without a number.
    frame.numbered = !source_ || source_->LineCount().get() > 0;
    // Lines the rules or the marks had no time for in this paint are done in the next one.
    if (painter_->Paint(painter, frame, event->rect())) QTimer::singleShot(0, this, [this] { viewport()->update(); });
    // Rows wider than the estimate widen the horizontal range once they have been seen.
    if (rows_.Layouts().WidestRow() > shownWidest_) {
        shownWidest_ = rows_.Layouts().WidestRow();
        UpdateScrollBars();
    }
}
