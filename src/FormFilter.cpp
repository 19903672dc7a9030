#include "Rezuraz_uded.h"

#include "FilterBar.h"
#include "FilterPane.h"
#include "FindBar.h"
#include "KelmoraApplication.h"
#include "LiveSearch.h"
#include "Messages.h"
#include "TextView.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEvent>
#include <QLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

// The timing log's category (DocumentSearcher.cpp), for the end-to-end benchmark of the filter.
Q_DECLARE_LOGGING_CATEGORY(lcSearchTiming)

// Says, once a filter is applied, how long its first rows took to reach the screen: the first
// paint of the pane that shows rows. Made only with the timing log on, so it costs nothing else.
class FilterTimingProbe : public QObject {
public:
    FilterTimingProbe(QWidget* viewport, std::function<qint64()> rows) : QObject(viewport), rows_(std::move(rows)) {
        viewport->installEventFilter(this);
    }
    void Arm() {
        armed_ = true;
        since_.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (armed_ && event->type() == QEvent::Paint && rows_() > 0) {
            armed_ = false;
            qCInfo(lcSearchTiming, "filter first rows painted %.1f ms after it was applied",
                   double(since_.nsecsElapsed()) / 1e6);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<qint64()> rows_;
    QElapsedTimer since_;
    bool armed_ = false;
};

void TForm1::CreateFilterPane() {
    // The view and the pane share the room above the bars, the pane hidden until a filter runs.
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setChildrenCollapsible(false);
    QLayout* column = Memo1->parentWidget()->layout();
    // The item that held the view is the caller's to free.
    delete column->replaceWidget(Memo1, Splitter1);
    Splitter1->addWidget(Memo1);
    FilterPane1 = new FilterPane(Splitter1);
    FilterPane1->setFont(Memo1->Font());
    FilterPane1->setAccessibleName(QStringLiteral("絞り込んだ行"));
    FilterPane1->Mirror(Memo1);
    Splitter1->addWidget(FilterPane1);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    FilterPane1->hide();
    static_cast<QVBoxLayout*>(column)->setStretchFactor(Splitter1, 1);
    FilterBar1 = new FilterBar(this);
    column->addWidget(FilterBar1);
    connect(FilterBar1, &FilterBar::Applied, this, Guarded(this, &TForm1::FilterApply));
    connect(FilterBar1, &FilterBar::Closed, this, Guarded(this, &TForm1::FilterClosed));
    connect(FilterBar1, &FilterBar::MarksAndMatchesToggled, this, Guarded(this, &TForm1::FilterMarksChanged));
    connect(FilterPane1, &FilterPane::Activated, this, Guarded([this](qint64 row) { FilterRowActivated(row); }));
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        if (FilterPane1->isVisible()) filterPaneHeight_ = FilterPane1->height();
    });

    if (lcSearchTiming().isInfoEnabled())
        filterTiming_ =
            new FilterTimingProbe(FilterPane1->viewport(), [this] { return filterRows_.LineCount().get(); });
    filterLive_ = new LiveSearch(this);
    filterRows_.Merge(&filterLive_->Lines(), {}, 0, 0);
    FilterPane1->SetLines(&filterRows_);
    connect(filterLive_, &LiveSearch::LinesFound, this,
            Guarded([this](qint64 firstRow) { FilterRowsFound(firstRow); }));
    connect(filterLive_, &LiveSearch::Completed, this,
            Guarded([this] { FilterRowsFound(filterLive_->Lines().LineCount().get()); }));
    connect(filterLive_, &LiveSearch::Failed, this,
            Guarded([this](const QString& error) { FilterBar1->SetNote(error, true); }));
}

void TForm1::CreateFilterMenuItems(QMenu* edit) {
    // "&" as in less: a read-only view types nothing, and the bar's field takes it as text.
    mnuFilterLines = edit->addAction(QStringLiteral("絞り込み(&F)..."));
    mnuFilterLines->setShortcut(QKeySequence(Qt::Key_Ampersand));
    connect(mnuFilterLines, &QAction::triggered, this, Guarded(this, &TForm1::mnuFilterLinesClick));
    mnuFilterFocus = edit->addAction(QStringLiteral("絞り込み表示と本文を切り替え"));
    mnuFilterFocus->setShortcut(QKeySequence(Qt::Key_F6));
    connect(mnuFilterFocus, &QAction::triggered, this, Guarded(this, &TForm1::mnuFilterFocusClick));
}

void TForm1::mnuFilterLinesClick() {
    FilterBar1->Open();
}

void TForm1::mnuFilterFocusClick() {
    if (FilterPane1->isHidden()) return;
    if (FilterPane1->hasFocus())
        Memo1->setFocus(Qt::ShortcutFocusReason);
    else
        FilterPane1->setFocus(Qt::ShortcutFocusReason);
}

void TForm1::FilterApply() {
    const FindQuery query = FilterBar1->Query();
    const LineMatcher matcher(query);
    FilterBar1->SetNote(QString());
    if (!matcher.Error().isEmpty()) {
        FilterBar1->SetNote(FindBadRegexText(matcher.Error(), matcher.ErrorOffset() + 1), true);
        return;
    }
    if (!matcher.IsUsable() && !FilterBar1->MarksAndMatches()) {
        // An empty filter is no filter; with the bookmarks asked for, it shows them alone.
        FilterDrop();
        return;
    }
    filterFile_ = state_.TargetFile;
    if (filterTiming_) filterTiming_->Arm();
    filterLive_->Search(Memo1->Document(), LiveQuery{query, FilterBar1->Exclude(), true});
    // The rows of the old filter are gone: no mark may stand among them while the pane takes
    // the new ones (FilterRowsFound adds the marks below).
    filterRows_.Merge(&filterLive_->Lines(), {}, 0, 0);
    FilterPane1->SetLines(&filterRows_);
    if (FilterPane1->isHidden()) {
        FilterPane1->show();
        const int total = Splitter1->height();
        const int pane = std::clamp(filterPaneHeight_, 1, std::max(1, total - 40));
        Splitter1->setSizes({total - pane, pane});
    }
    FilterRowsFound(0);
}

void TForm1::FilterClosed() {
    // The pane stays: closing the bar only gives the keys back to the view.
    Memo1->setFocus();
}

void TForm1::FilterRowsFound(qint64 firstRow) {
    FilterPane1->SetFollowEnd(state_.CursorPositionLast);
    // The marks shown are those of the lines searched so far, so the rows grow at their end as the
    // search goes on; the marks are the view's text's, which the filter searches.
    const bool marks = FilterBar1->MarksAndMatches() && !FilterPane1->isHidden();
    const qint64 changed = filterRows_.Merge(&filterLive_->Lines(), marks ? bookmarks_.Lines() : std::vector<qint64>(),
                                             filterLive_->SearchedLines(), firstRow);
    FilterPane1->LinesChanged(changed);
    if (FilterPane1->isHidden()) return;
    FilterBar1->SetCount(FilterCountText(filterRows_.LineCount().get(), filterLive_->IsComplete()));
}

void TForm1::FilterRowActivated(qint64 row) {
    if (row < 0 || row >= filterRows_.LineCount().get()) return;
    JumpToLine(filterRows_.FileLine(LineNumber(row)).get());
}

void TForm1::FilterMarksChanged() {
    // The marks are put back before the pane is made.
    if (filterLive_ == nullptr) return;
    FilterRowsFound(filterLive_->Lines().LineCount().get());
}

void TForm1::FilterViewMoved(ReaderMove move) {
    if (move == ReaderMove::ScrollUp || move == ReaderMove::ScrollDown) return;
    if (FilterPane1->isHidden() || FilterPane1->RowCount() == 0) return;
    const qint64 line = Memo1->Document()->LineOfOffset(Memo1->Caret());
    const LineNumber row = filterRows_.RowOfLine(LineNumber(line));
    if (row < filterRows_.LineCount() && filterRows_.FileLine(row).get() == line &&
        row.get() != FilterPane1->CurrentRow())
        FilterPane1->SetCurrentRow(row.get());
}

void TForm1::FilterDrop() {
    filterLive_->Stop();
    filterLive_->Search(Memo1->Document(), LiveQuery{FindQuery{}, false, true});
    if (FilterPane1->isVisible()) {
        filterPaneHeight_ = FilterPane1->height();
        if (FilterPane1->hasFocus()) Memo1->setFocus();
        FilterPane1->hide();
    }
    // Hidden, the pane shows no marks either.
    filterRows_.Merge(&filterLive_->Lines(), {}, 0, 0);
    FilterPane1->SetLines(&filterRows_);
    FilterBar1->SetCount(QString());
    filterFile_.clear();
}

void TForm1::FilterAfterLoad(LoadKind kind) {
    if (kind == LoadKind::Unchanged || kind == LoadKind::Failed || FilterPane1->isHidden()) return;
    if (state_.TargetFile != filterFile_) {
        FilterDrop();
        return;
    }
    // An append is searched from the last line searched on; a rewrite, or a text that failed, anew.
    if (kind == LoadKind::Appended && filterLive_->Error().isEmpty())
        filterLive_->Grow(Memo1->Document());
    else
        filterLive_->Search(Memo1->Document(), filterLive_->Query());
    FilterRowsFound(0);
}
