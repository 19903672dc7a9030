#include "CachedScrollBar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QMetaObject>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

CachedScrollBar::CachedScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

std::vector<TrackMark> CachedScrollBar::Marks(const QRect&) const {
    return {};
}

QRect CachedScrollBar::Groove() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
}

ScrollBarLook CachedScrollBar::Look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    ScrollBarLook look;
    look.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.enabled = isEnabled();
    look.atMinimum = sliderPosition() <= minimum();
    look.atMaximum = sliderPosition() >= maximum();
    look.marks = Marks(style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this));
    return look;
}

void CachedScrollBar::CompareLater() {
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

void CachedScrollBar::UpdateIfChanged() {
    ScrollBarLook look = Look();
    if (look == shown_) return;
    shown_ = std::move(look);
    update();
}

void CachedScrollBar::sliderChange(SliderChange change) {
    // The base class repaints the whole bar at every change of range, step or value; a text
    // growing by a few lines at each check rarely moves the handle by a pixel.
    if (change == SliderOrientationChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    CompareLater();
}

bool CachedScrollBar::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: hover_ = static_cast<QHoverEvent*>(event)->position().toPoint(); break;
    case QEvent::HoverLeave: hover_.reset(); break;
    default: break;
    }
    return QScrollBar::event(event);
}

void CachedScrollBar::paintEvent(QPaintEvent* event) {
    shown_ = Look();
    if (isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton) {
        // A pressed part is drawn by the bar itself, which knows which it is.
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The part under the pointer, found as the bar finds it from the last hover event.
    const QStyle::SubControl hovered =
        hover_ ? style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, *hover_, this) : QStyle::SC_None;
    ScrollBarLook look = shown_;
    look.marks.clear();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (drawn_.size() != pixels || drawn_.devicePixelRatioF() != ratio || drawnLook_ != look ||
        drawnPalette_ != palette().cacheKey() || drawnState_ != int(option.state) || drawnHover_ != hovered) {
        drawn_ = QPixmap(pixels);
        drawn_.setDevicePixelRatio(ratio);
        drawn_.fill(palette().color(QPalette::Window));
        QPainter painter(&drawn_);
        option.subControls = QStyle::SC_All;
        option.activeSubControls = hovered;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        drawnLook_ = std::move(look);
        drawnPalette_ = palette().cacheKey();
        drawnState_ = int(option.state);
        drawnHover_ = hovered;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, drawn_);
}
