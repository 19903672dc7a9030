/*
 * A TextView over the filter's matching lines that moves by whole rows and reports rows to open in
 * the view. It keeps its own WatchSession to decide whether new rows pull the caret to the last
 * row. It shows a FollowBanner while that follow is paused. Mirror copies the mirrored view's
 * looks whenever that view emits LooksChanged. SetLines and LinesChanged must be called by the
 * owner as the filter's rows change.
 */
#include "FilterPane.h"

#include "FollowBanner.h"
#include "Messages.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

FilterPane::FilterPane(QWidget* parent) : TextView(parent) {
    // Unwrapped until it mirrors a view that wraps: a filter's rows are read across.
    SetScrollBars(ScrollBars::Both);
    SetLineNumbers(true);
    banner_ = new FollowBanner(this);
    connect(banner_, &FollowBanner::Clicked, this, [this] { FollowEnd(); });
    connect(this, &TextView::ReaderMoved, this, [this](ReaderMove move) { Moved(move); });
    // Starting with no rows leaves the follow resumed and the banner hidden.
    SetLines(nullptr);
}

FilterPane::~FilterPane() = default;

void FilterPane::SetLines(const LineSource* lines) {
    // lines_ drives RowCount. TextView::Lines() is the base's accessor and returns a reference;
    // the pane's own Lines() hides it and returns this pointer.
    lines_ = lines;
    TextView::SetLines(lines);
    follow_.Resume();
    // With the follow on, new lines open at the last row; otherwise the caret stays where the base
    // left it.
    if (followEnd_ && RowCount() > 0) SetCurrentRow(RowCount() - 1);
    UpdateBanner();
}

void FilterPane::LinesChanged(qint64 firstRow) {
    TextView::LinesChanged(firstRow);
    if (followEnd_ && follow_.Following() && RowCount() > 0) {
        // The caret goes to the start of the last row, but only while the follow is on and not
        // paused by the reader.
        SetCaret(TextView::Lines().LineCharStart(LineNumber(RowCount() - 1)).get());
        ScrollCaretRow();
    }
    UpdateBanner();
}

void FilterPane::Mirror(const TextView* view) {
    // Drops the previous view's LooksChanged connections to this pane, so only one view drives it.
    // A null view just stops the mirroring.
    if (mirrored_) disconnect(mirrored_, &TextView::LooksChanged, this, nullptr);
    mirrored_ = view;
    if (!view) return;
    connect(view, &TextView::LooksChanged, this, [this] { TakeLooks(); });
    TakeLooks();
}

void FilterPane::TakeLooks() {
    const TextView& view = *mirrored_;
    // Each look is set only when it differs from the pane's own.
    if (HighlightRules() != view.HighlightRules()) SetHighlightRules(view.HighlightRules());
    if (HighlightEnabled() != view.HighlightEnabled()) SetHighlightEnabled(view.HighlightEnabled());
    if (AnsiColours() != view.AnsiColours()) SetAnsiColours(view.AnsiColours());
    if (FindMatcher() != view.FindMatcher()) SetFindMatcher(view.FindMatcher());
    // Marks change in place: painted again whatever they were.
    SetChangeMarks(view.ShownChangeMarks());
    SetBookmarks(view.ShownBookmarks());
    // The pane always has its vertical bar; it wraps as the view does.
    const bool wraps = view.ScrollBarMode() == ScrollBars::None || view.ScrollBarMode() == ScrollBars::Vertical;
    const ScrollBars mode = wraps ? ScrollBars::Vertical : ScrollBars::Both;
    if (ScrollBarMode() != mode) SetScrollBars(mode);
}

void FilterPane::SetFollowEnd(bool on) {
    followEnd_ = on;
    // Turning the follow off also resumes the session, so a paused state does not linger until it
    // is turned on again.
    if (!on) follow_.Resume();
    UpdateBanner();
}

void FilterPane::FollowEnd() {
    follow_.Resume();
    if (RowCount() > 0) {
        SetCaret(TextView::Lines().LineCharStart(LineNumber(RowCount() - 1)).get());
        ScrollCaretRow();
    }
    UpdateBanner();
}

void FilterPane::Moved(ReaderMove move) {
    // The reader's place is whether the caret is on the last line, whether text is selected and
    // whether the last line is shown. follow_ uses it with the move kind to pause or resume.
    const ReaderPlace place{CaretOnLastLine(), SelLength() > 0, ShowsLastLine()};
    follow_.ReaderMoved(move, place, LineCount(), followEnd_);
    UpdateBanner();
}

void FilterPane::UpdateBanner() {
    // The banner is shown only when the follow is on and paused. follow_ counts the lines that
    // came since the pause.
    if (followEnd_ && !follow_.Following())
        banner_->ShowText(FollowPausedText(follow_.NewLines(LineCount())));
    else
        banner_->hide();
}

qint64 FilterPane::RowCount() const {
    return lines_ ? lines_->LineCount().get() : 0;
}

qint64 FilterPane::CurrentRow() const {
    // Maps the caret's character offset to its row.
    return RowCount() > 0 ? TextView::Lines().LineOfOffset(CharOffset(Caret())).get() : -1;
}

qint64 FilterPane::AnchorRow() const {
    return RowCount() > 0 ? TextView::Lines().LineOfOffset(CharOffset(Anchor())).get() : -1;
}

void FilterPane::SetCurrentRow(qint64 row) {
    if (RowCount() == 0) return;
    // Example: with 10 rows, 15 becomes 9 and -3 becomes 0.
    row = std::clamp<qint64>(row, 0, RowCount() - 1);
    SetCaret(TextView::Lines().LineCharStart(LineNumber(row)).get());
    ScrollCaret();
}

QString FilterPane::SelectedText() const {
    if (SelLength() > 0) return TextView::SelectedText();
    const qint64 row = CurrentRow();
    // With nothing selected, this returns the current row's text.
    return row >= 0 ? TextView::Lines().LineText(LineNumber(row)) : QString();
}

void FilterPane::CopySelection() {
    if (SelLength() > 0) return TextView::CopySelection();
    const qint64 row = CurrentRow();
    if (row < 0) return;
    const qint64 start = TextView::Lines().LineCharStart(LineNumber(row)).get();
    // Copies the current row's units from its start.
    CopyRange(start, start + TextView::Lines().LineUnits(LineNumber(row)).get());
}

void FilterPane::MoveToRow(qint64 row, bool extend) {
    const qint64 rows = RowCount();
    if (rows == 0) return;
    row = std::clamp<qint64>(row, 0, rows - 1);
    const LineSource& lines = TextView::Lines();
    auto start = [&](qint64 r) { return lines.LineCharStart(LineNumber(r)).get(); };
    auto end = [&](qint64 r) { return start(r) + lines.LineUnits(LineNumber(r)).get(); };
    if (!extend) {
        // Without extend, the caret sits at the row's start and the selection is empty.
        Select(start(row), start(row));
        return;
    }
    // Whole rows from the anchor's to row, the caret at the far end of row.
    const qint64 anchor = AnchorRow();
    if (row >= anchor)
        Select(start(anchor), end(row));
    else
        Select(end(anchor), start(row));
    OfferSelection();
}

void FilterPane::keyPressEvent(QKeyEvent* event) {
    // SyncSource runs before any row is read.
    SyncSource();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    // A page is one row less than the full rows shown, and at least one. Example: 20 full rows
    // page by 19.
    const qint64 page = std::max(1, FullRows() - 1);
    const qint64 current = CurrentRow();
    ReaderMove move = ReaderMove::Key;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Ctrl scrolls, as in the view.
        if (control) return TextView::keyPressEvent(event);
        MoveToRow(current + (event->key() == Qt::Key_Up ? -1 : 1), extend);
        break;
    case Qt::Key_PageUp: MoveToRow(current - page, extend); break;
    case Qt::Key_PageDown:
        MoveToRow(current + page, extend);
        // PageDown and End report EndKey, every other handled key reports Key, so follow_ can tell
        // moves toward the end from others.
        move = ReaderMove::EndKey;
        break;
    case Qt::Key_Home: MoveToRow(0, extend); break;
    case Qt::Key_End:
        MoveToRow(RowCount() - 1, extend);
        move = ReaderMove::EndKey;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter opens the current row and reports no ReaderMoved, since the caret did not move.
        if (current >= 0) emit Activated(current);
        event->accept();
        return;
    default: return TextView::keyPressEvent(event);
    }
    event->accept();
    emit ReaderMoved(move);
}

void FilterPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TextView::mouseDoubleClickEvent(event);
    event->accept();
    // The row comes from the click's height. A click below the last row or off any line is
    // accepted but does nothing.
    const qint64 row = LineAtY(event->position().toPoint().y());
    if (row < 0 || row >= RowCount()) return;
    SetCurrentRow(row);
    emit Activated(row);
}

void FilterPane::resizeEvent(QResizeEvent* event) {
    TextView::resizeEvent(event);
    // The banner is refreshed after the base has handled the new size.
    UpdateBanner();
}
