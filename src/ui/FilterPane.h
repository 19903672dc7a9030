#pragma once

#include "LineSource.h"

#include <QAbstractScrollArea>

// The pane of a filter's lines under the view: one row a line of a LineSource (the lines that
// match), each with the number of its line in the file in a gutter at the left, never wrapped.
// Only the rows on screen are read, a slice of each as wide as the pane, so a pane of millions of
// rows or of lines of megabytes paints as fast as one of ten. Rows are picked whole: a click, the
// arrows and pages move the current row, Shift extends the selection of rows. Enter or a
// double-click asks for the current row's line in the view (Activated); the focus stays here.
// Ctrl+C and Ctrl+A are left to the window's shortcuts (CopySelection, SelectAll).
class FilterPane : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit FilterPane(QWidget* parent = nullptr);

    // Shows lines (kept alive and current by the caller; null: no rows) from its first row.
    void SetLines(const LineSource* lines);
    const LineSource* Lines() const { return lines_; }
    // The rows from firstRow on changed (came or went): the bars and the rows on screen follow;
    // the top, the current row and the selection stay where they still can.
    void LinesChanged(qint64 firstRow);

    qint64 RowCount() const;
    // The current row (-1 when there are no rows), and the other end of the selection.
    qint64 CurrentRow() const { return current_; }
    qint64 AnchorRow() const { return anchor_; }
    // Makes row (clamped) the current one, nothing else selected, and scrolls it into view.
    void SetCurrentRow(qint64 row);
    void SelectAll();
    // The selected rows' texts as shown, joined by "\n" (empty with no rows).
    QString SelectedText() const;
    // Puts SelectedText on the clipboard; nothing happens with no rows.
    void CopySelection();
    // The first row shown.
    qint64 TopRow() const;

signals:
    // Enter or a double-click on row: show its line (FileLine(row) of the lines).
    void Activated(qint64 row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int RowHeight() const;
    int VisibleRows() const;
    int GutterWidth() const;
    void UpdateBars();
    void MoveTo(qint64 row, bool extend);
    void EnsureVisible(qint64 row);
    qint64 RowAt(int y) const;

    const LineSource* lines_ = nullptr;
    qint64 current_ = -1;
    qint64 anchor_ = -1;
};
