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

ChangeMarkScrollBar::ChangeMarkScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

void ChangeMarkScrollBar::SetMarks(const ChangeMarks* marks, qint64 lines) {
    marks_ = marks;
    lines_ = std::max<qint64>(1, lines);
    update();
}

void ChangeMarkScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    if (marks_ == nullptr || marks_->Runs().empty()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    if (groove.height() <= 0) return;
    QPainter painter(this);
    QColor mark = palette().color(QPalette::Highlight);
    mark.setAlpha(220);
    const qreal scale = qreal(groove.height()) / qreal(lines_);
    const qreal left = groove.left() + groove.width() * 0.25;
    const qreal markWidth = groove.width() * 0.5;
    // Runs closer than a pixel share one mark: a scattered rewrite paints at most a mark a pixel.
    qreal lastBottom = -1;
    for (const LineRun& run : marks_->Runs()) {
        const qreal top = groove.top() + qreal(run.first) * scale;
        const qreal bottom = std::max(top + 2, groove.top() + qreal(run.last) * scale);
        if (bottom <= lastBottom) continue;
        const qreal from = std::max(top, lastBottom);
        painter.fillRect(QRectF(left, from, markWidth, bottom - from), mark);
        lastBottom = bottom;
    }
}
