#include "ChangeMarkPainting.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

QColor ChangeTint(const QPalette& palette) {
    QColor tint = palette.color(QPalette::Highlight);
    tint.setAlpha(48);
    return tint;
}

void PaintChangeMarks(QPainter& painter, const ChangeMarks& marks, const std::vector<PaintedRows>& rows, qreal width,
                      const QPalette& palette) {
    if (marks.Runs().empty() && marks.FirstAdded() < 0) return;
    const QColor tint = ChangeTint(palette);
    for (const PaintedRows& stretch : rows) {
        if (marks.IsMarked(stretch.line))
            painter.fillRect(QRectF(0, stretch.top, width, stretch.bottom - stretch.top), tint);
    }
    QColor divider = palette.color(QPalette::Highlight);
    divider.setAlpha(200);
    for (const PaintedRows& stretch : rows) {
        if (stretch.lineStart && stretch.line == marks.FirstAdded()) {
            painter.fillRect(QRectF(0, stretch.top, width, 1), divider);
            break;
        }
    }
}

ChangeMarkScrollBar::ChangeMarkScrollBar(QWidget* parent) : CachedScrollBar(Qt::Vertical, parent) {}

void ChangeMarkScrollBar::SetMarks(const ChangeMarks* marks, qint64 lines) {
    marks_ = marks;
    lines_ = std::max<qint64>(1, lines);
    CompareLater();
}

std::vector<TrackMark> ChangeMarkScrollBar::Marks(const QRect& groove) const {
    if (marks_ == nullptr) return {};
    return TrackMarks(marks_->Runs(), lines_, groove.top(), groove.height());
}

void ChangeMarkScrollBar::paintEvent(QPaintEvent* event) {
    CachedScrollBar::paintEvent(event);
    if (Shown().marks.empty()) return;
    const QRect groove = Groove();
    QPainter painter(this);
    QColor mark = palette().color(QPalette::Highlight);
    mark.setAlpha(220);
    const int left = groove.left() + groove.width() / 4;
    const int markWidth = std::max(1, groove.width() / 2);
    for (const TrackMark& m : Shown().marks) painter.fillRect(QRect(left, m.top, markWidth, m.bottom - m.top), mark);
}
