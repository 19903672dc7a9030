#pragma once

#include "Bookmarks.h"
#include "CachedScrollBar.h"
#include "ChangeMarks.h"

#include <QColor>
#include <QPalette>
#include <QRectF>
#include <QScrollBar>

#include <vector>

class QPainter;

// A stretch of one line as the view paints it: rows from top to bottom, and whether the line
// starts there.
struct PaintedRows {
    qint64 line = 0;
    qreal top = 0;
    qreal bottom = 0;
    bool lineStart = true;
};

// The quiet tint behind marked lines: the palette's highlight colour, mostly transparent over the
// base colour, so it stays readable with any text colour.
QColor ChangeTint(const QPalette& palette);
// The marker where lines were deleted: a red that stands out from the base colour, light or dark.
QColor DeletionColour(const QPalette& palette);
// The bookmarks' ticks in the track: a violet of their own, apart from the change marks' blue,
// the deletions' red and the find marks' amber, light or dark.
QColor BookmarkColour(const QPalette& palette);

// The change marks' layer of the view, the lowest one (under find matches, the selection and
// pattern colours): the tint behind each marked stretch, full width, a thin divider above the
// first line added since the user last looked. The deletions are PaintDeletions', painted above
// the rules' colours.
void PaintChangeMarks(QPainter& painter, const ChangeMarks& marks, const std::vector<PaintedRows>& rows, qreal width,
                      const QPalette& palette);

// A thin dashed marker, with a small wedge at the left edge, at the top of the first row of each
// place's line, or below the last row for a place at the end of a text without a final line
// break. For a view that paints them above the rules' line colours.
void PaintDeletions(QPainter& painter, const ChangeMarks& marks, const std::vector<PaintedRows>& rows, qreal width,
                    const QPalette& palette);

// A vertical scroll bar that shows small marks in its track where marked lines are, as editors
// annotate theirs: the changed runs and the deletions in the left half, a tick for each bookmark
// in the right half. It reads the marks when it paints; SetMarks() or SetBookmarks() after they
// change. Like any CachedScrollBar it repaints only when what it shows changes.
class ChangeMarkScrollBar : public CachedScrollBar {
    Q_OBJECT

public:
    explicit ChangeMarkScrollBar(QWidget* parent = nullptr);

    // The marks to show (null: none) over a text of lines lines.
    void SetMarks(const ChangeMarks* marks, qint64 lines);
    // The bookmarks to show (null: none) over a text of lines lines.
    void SetBookmarks(const Bookmarks* bookmarks, qint64 lines);

protected:
    std::vector<TrackMark> Marks(const QRect& groove) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    const ChangeMarks* marks_ = nullptr;
    const Bookmarks* bookmarks_ = nullptr;
    qint64 lines_ = 1;
};
