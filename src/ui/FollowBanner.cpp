#include "FollowBanner.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int PadX = 10;
constexpr int PadY = 3;
// Above the bottom edge, so the banner reads as floating over the text, not as a status bar.
constexpr int Lift = 4;

}  // namespace

FollowBanner::FollowBanner(QAbstractScrollArea* view) : QWidget(view), area_(view->viewport()) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The text area changes size without the view doing so when a scroll bar comes or goes.
    area_->installEventFilter(this);
    hide();
}

void FollowBanner::ShowText(const QString& text) {
    if (text != text_) {
        text_ = text;
        update();
    }
    Place();
    if (isHidden()) {
        show();
        raise();
    }
}

void FollowBanner::Place() {
    const QRect area = area_->geometry();
    const int width = std::min(NaturalWidth(), area.width());
    const int height = fontMetrics().height() + 2 * PadY;
    setGeometry(area.left() + (area.width() - width) / 2, area.bottom() + 1 - height - Lift, width, height);
}

int FollowBanner::NaturalWidth() const {
    // Whole pixels rounded up, and the fractions of each glyph: an integer advance may fall short.
    return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))) + 2 * PadX + 2;
}

bool FollowBanner::eventFilter(QObject* watched, QEvent* event) {
    // Compared, not asked of the view: a view being destroyed still sends its text area events.
    if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) Place();
    return QWidget::eventFilter(watched, event);
}

void FollowBanner::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) Place();
}

void FollowBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().brush(QPalette::Highlight));
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setPen(palette().color(QPalette::HighlightedText));
    // Cut short only in a view too narrow for the whole text.
    const QString shown =
        width() >= NaturalWidth() ? text_ : fontMetrics().elidedText(text_, Qt::ElideRight, width() - 2 * PadX);
    painter.drawText(rect(), Qt::AlignCenter, shown);
}

void FollowBanner::mousePressEvent(QMouseEvent* event) {
    // Taken here, so a press on the banner never reaches the text beneath as a click.
    event->accept();
}

void FollowBanner::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
}

void FollowBanner::wheelEvent(QWheelEvent* event) {
    // The banner lies over the text: the wheel scrolls the text as it would beside the banner.
    const QPointF at = area_->mapFromGlobal(event->globalPosition());
    QWheelEvent moved(at, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                      event->modifiers(), event->phase(), event->inverted(), event->source());
    QCoreApplication::sendEvent(area_, &moved);
    event->setAccepted(moved.isAccepted());
}
