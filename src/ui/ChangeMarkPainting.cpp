#include "ChangeMarkPainting.h"

#include <QMetaObject>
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
    CompareLater();
}

QRect ChangeMarkScrollBar::Groove(const QStyleOptionSlider& option) const {
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
}

ScrollBarLook ChangeMarkScrollBar::Look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    ScrollBarLook look;
    look.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.enabled = isEnabled();
    look.atMinimum = sliderPosition() <= minimum();
    look.atMaximum = sliderPosition() >= maximum();
    if (marks_ != nullptr) {
        const QRect groove = Groove(option);
        look.marks = TrackMarks(marks_->Runs(), lines_, groove.top(), groove.height());
    }
    return look;
}

void ChangeMarkScrollBar::CompareLater() {
    // A check that grows the text sets the range, then the value, maybe twice (the growth, then
    // the caret to the end): only where the handle ends up counts. The comparison runs before
    // the paint, which Qt asks for at a lower priority than this call.
    if (comparePosted_) return;
    comparePosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            comparePosted_ = false;
            UpdateIfChanged();
        },
        Qt::QueuedConnection);
}

void ChangeMarkScrollBar::UpdateIfChanged() {
    ScrollBarLook look = Look();
    if (look == shown_) return;
    shown_ = std::move(look);
    update();
}

void ChangeMarkScrollBar::sliderChange(SliderChange change) {
    // The base class repaints the whole bar at every change of range, step or value; a text
    // growing by a few lines at each check rarely moves the handle by a pixel.
    if (change == SliderOrientationChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    CompareLater();
}

void ChangeMarkScrollBar::paintEvent(QPaintEvent* event) {
    // A paint asked for by anything else (a resize, the hover, the style) shows the look of now.
    shown_ = Look();
    QScrollBar::paintEvent(event);
    if (shown_.marks.empty()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = Groove(option);
    QPainter painter(this);
    QColor mark = palette().color(QPalette::Highlight);
    mark.setAlpha(220);
    const int left = groove.left() + groove.width() / 4;
    const int markWidth = std::max(1, groove.width() / 2);
    for (const TrackMark& m : shown_.marks) painter.fillRect(QRect(left, m.top, markWidth, m.bottom - m.top), mark);
}
