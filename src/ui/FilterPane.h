#pragma once

#include "LineSource.h"
#include "TextView.h"
#include "WatchSession.h"

class FollowBanner;

// The pane of a filter's lines under the view: a TextView over a LineSource of the lines that
// match, each row with the number of its line in the file in the gutter. It shows what the view it
// mirrors shows of those lines (Mirror): rule colours, escape colours, change marks, bookmarks,
// find marks, and wraps as it does; only the rows on screen are read, so a pane of millions of
// rows or of lines of megabytes paints as fast as one of ten, and its scroll bar spreads rows past
// a bar's range over it (BarScale). The mouse selects characters, as in the view; the arrows,
// pages, Home and End move the current row (the caret's), Shift extending a selection of whole
// rows. Enter or a double-click asks for the current row's line in the view (Activated); the focus
// stays here. Ctrl+C and Ctrl+A are left to the window's shortcuts (CopySelection, SelectAll).
//
// It follows its end as the view does (SetFollowEnd): rows that come while the caret is on the
// last row take it to the new last row, and leaving the end (a key, a click, a scroll up, a
// selection) pauses that, with the view's banner counting the rows come since until the end is
// reached again or the banner clicked.
class FilterPane : public TextView {
    Q_OBJECT

public:
    explicit FilterPane(QWidget* parent = nullptr);
    ~FilterPane() override;

    // Shows lines (kept alive and current by the caller; null: no rows) from its first row.
    void SetLines(const LineSource* lines);
    const LineSource* Lines() const { return lines_; }
    // The rows from firstRow on changed (came or went): the bars and the rows on screen follow;
    // the top, the current row and the selection stay where they still can, or with the follow
    // on, the current row goes to the last one.
    void LinesChanged(qint64 firstRow);

    // Shows what view shows of the lines (its rules, escape colours, change marks, bookmarks,
    // find marks and wrapping), now and whenever they change there (TextView::LooksChanged).
    void Mirror(const TextView* view);

    // Whether rows that come take the current row to the last one while the user is there (the
    // window's caret-to-end option). Off until set.
    void SetFollowEnd(bool on);
    // Whether the follow holds (not paused by the reader).
    bool Following() const { return follow_.Following(); }
    // Resumes the follow: the current row goes to the last one (the banner's click).
    void FollowEnd();

    qint64 RowCount() const;
    // The current row, the caret's (-1 when there are no rows), and the row of the selection's
    // other end.
    qint64 CurrentRow() const;
    qint64 AnchorRow() const;
    // Makes row (clamped) the current one, nothing else selected, and scrolls it into view.
    void SetCurrentRow(qint64 row);
    // The selected text as shown, rows joined by "\n"; with nothing selected, the current row's
    // text (empty with no rows).
    QString SelectedText() const;
    // Puts the selected text (or the current row's) on the clipboard as TextView::CopySelection
    // does; nothing happens with no rows.
    void CopySelection();
    // The first row shown.
    qint64 TopRow() const { return TopLine(); }

signals:
    // Enter or a double-click on row: show its line (FileLine(row) of the lines).
    void Activated(qint64 row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The current row to row (clamped), or with extend the selection of the whole rows from the
    // anchor's row to it.
    void MoveToRow(qint64 row, bool extend);
    void Moved(ReaderMove move);
    void UpdateBanner();
    void TakeLooks();

    const LineSource* lines_ = nullptr;
    const TextView* mirrored_ = nullptr;
    bool followEnd_ = false;
    // The pane's own follow of its end, as the window's session keeps the view's.
    WatchSession follow_;
    FollowBanner* banner_ = nullptr;
};
