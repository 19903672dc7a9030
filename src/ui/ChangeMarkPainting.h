#pragma once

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

// The change marks' layer of the view, the lowest one (under find matches, the selection and
// pattern colours): the tint behind each marked stretch, full width, and a thin divider above the
// first line added since the user last looked.
void PaintChangeMarks(QPainter& painter, const ChangeMarks& marks, const std::vector<PaintedRows>& rows, qreal width,
                      const QPalette& palette);

// A vertical scroll bar that shows small marks in its track where marked lines are, as editors
// annotate theirs. It reads the marks when it paints; SetMarks() after they change. Like any
// CachedScrollBar it repaints only when what it shows changes.
class ChangeMarkScrollBar : public CachedScrollBar {
    Q_OBJECT

public:
    explicit ChangeMarkScrollBar(QWidget* parent = nullptr);

    // The marks to show (null: none) over a text of lines lines.
    void SetMarks(const ChangeMarks* marks, qint64 lines);

protected:
    std::vector<TrackMark> Marks(const QRect& groove) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    const ChangeMarks* marks_ = nullptr;
    qint64 lines_ = 1;
};
