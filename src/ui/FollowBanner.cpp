#include "FollowBanner.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int PadX = 10;
constexpr int PadY = 3;
// Above the bottom edge, so the banner reads as floating over the text, not as a status bar.
constexpr int Lift = 4;

}  // namespace

FollowBanner::FollowBanner(QAbstractScrollArea* view) : QWidget(view), view_(view) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The text area changes size without the view doing so when a scroll bar comes or goes.
    view->viewport()->installEventFilter(this);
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
    const QRect area = view_->viewport()->geometry();
    const QFontMetrics metrics = fontMetrics();
    const int width = std::min(metrics.horizontalAdvance(text_) + 2 * PadX, area.width());
    const int height = metrics.height() + 2 * PadY;
    setGeometry(area.left() + (area.width() - width) / 2, area.bottom() + 1 - height - Lift, width, height);
}

bool FollowBanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) Place();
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
    painter.drawText(rect().adjusted(PadX, 0, -PadX, 0), Qt::AlignCenter,
                     fontMetrics().elidedText(text_, Qt::ElideRight, width() - 2 * PadX));
}

void FollowBanner::mousePressEvent(QMouseEvent* event) {
    // Taken here, so a press on the banner never reaches the text beneath as a click.
    event->accept();
}

void FollowBanner::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
}
