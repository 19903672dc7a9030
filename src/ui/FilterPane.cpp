#include "FilterPane.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace {

constexpr int kMarginX = 3;
// Beyond this the bars' int would not hold the rows or the pixels: the rest is reached by keys.
constexpr qint64 kMostBarValue = INT_MAX / 2;

}  // namespace

FilterPane::FilterPane(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::ArrowCursor);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

void FilterPane::SetLines(const LineSource* lines) {
    lines_ = lines;
    current_ = anchor_ = RowCount() > 0 ? 0 : -1;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateBars();
    viewport()->update();
}

void FilterPane::LinesChanged(qint64 firstRow) {
    const qint64 rows = RowCount();
    if (rows == 0) {
        current_ = anchor_ = -1;
    } else if (current_ < 0) {
        current_ = anchor_ = 0;
    } else {
        current_ = std::min(current_, rows - 1);
        anchor_ = std::min(anchor_, rows - 1);
    }
    UpdateBars();
    // Rows above the screen did not change: nothing to paint again.
    if (firstRow < TopRow() + VisibleRows()) viewport()->update();
}

qint64 FilterPane::RowCount() const {
    return lines_ ? lines_->LineCount().get() : 0;
}

qint64 FilterPane::TopRow() const {
    return verticalScrollBar()->value();
}

void FilterPane::SetCurrentRow(qint64 row) {
    MoveTo(row, false);
}

void FilterPane::SelectAll() {
    if (RowCount() == 0) return;
    anchor_ = 0;
    current_ = RowCount() - 1;
    viewport()->update();
}

QString FilterPane::SelectedText() const {
    if (current_ < 0 || !lines_) return {};
    const qint64 first = std::min(anchor_, current_);
    const qint64 last = std::max(anchor_, current_);
    QString text;
    for (qint64 row = first; row <= last; ++row) {
        if (row > first) text += u'\n';
        text += lines_->LineText(LineNumber(row));
    }
    return text;
}

void FilterPane::CopySelection() {
    if (current_ < 0) return;
    QApplication::clipboard()->setText(SelectedText());
}

int FilterPane::RowHeight() const {
    return std::max(1, fontMetrics().lineSpacing());
}

int FilterPane::VisibleRows() const {
    return std::max(1, viewport()->height() / RowHeight());
}

int FilterPane::GutterWidth() const {
    const qint64 rows = RowCount();
    // The largest number shown is the last row's line.
    const qint64 largest = rows > 0 ? lines_->FileLine(LineNumber(rows - 1)).get() + 1 : 1;
    return fontMetrics().horizontalAdvance(QString::number(largest)) + 2 * kMarginX + 4;
}

void FilterPane::UpdateBars() {
    const qint64 rows = RowCount();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, int(std::clamp<qint64>(rows - VisibleRows(), 0, kMostBarValue)));
    vertical->setPageStep(VisibleRows());
    vertical->setSingleStep(1);
    const qint64 widest = lines_ ? lines_->MaxLineUnits().get() * fontMetrics().averageCharWidth() : 0;
    const int room = viewport()->width() - GutterWidth() - kMarginX;
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, int(std::clamp<qint64>(widest - room, 0, kMostBarValue)));
    horizontal->setPageStep(std::max(1, room));
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 4));
}

void FilterPane::EnsureVisible(qint64 row) {
    const qint64 top = TopRow();
    const int shown = VisibleRows();
    if (row < top)
        verticalScrollBar()->setValue(int(std::min(row, kMostBarValue)));
    else if (row >= top + shown)
        verticalScrollBar()->setValue(int(std::min(row - shown + 1, kMostBarValue)));
}

void FilterPane::MoveTo(qint64 row, bool extend) {
    const qint64 rows = RowCount();
    if (rows == 0) return;
    current_ = std::clamp<qint64>(row, 0, rows - 1);
    if (!extend) anchor_ = current_;
    EnsureVisible(current_);
    viewport()->update();
}

qint64 FilterPane::RowAt(int y) const {
    return TopRow() + std::max(0, y) / RowHeight();
}

void FilterPane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateBars();
}

void FilterPane::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) UpdateBars();
}

void FilterPane::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.fillRect(viewport()->rect(), colours.base());
    const int gutter = GutterWidth();
    const int height = RowHeight();
    const int ascent = fontMetrics().ascent();
    const int average = std::max(1, fontMetrics().averageCharWidth());
    const qint64 scrollX = horizontalScrollBar()->value();
    // Each row reads only the units that can show: from the first one scrolled to, a screen of them.
    const qint64 firstUnit = scrollX / average;
    const qint64 units = viewport()->width() / average + 8;
    const qreal shift = qreal(scrollX - firstUnit * average);
    painter.fillRect(QRect(0, 0, gutter, viewport()->height()), colours.alternateBase());
    const qint64 rows = RowCount();
    const qint64 top = TopRow();
    const qint64 selFirst = std::min(anchor_, current_);
    const qint64 selLast = std::max(anchor_, current_);
    for (qint64 row = top, y = 0; row < rows && y < viewport()->height(); ++row, y += height) {
        const bool selected = current_ >= 0 && row >= selFirst && row <= selLast;
        const QRect band(gutter, int(y), viewport()->width() - gutter, height);
        if (selected) painter.fillRect(band, colours.highlight());
        painter.setClipRect(band);
        painter.setPen(selected ? colours.highlightedText().color() : colours.text().color());
        painter.drawText(QPointF(gutter + kMarginX - shift, qreal(y + ascent)),
                         lines_->LineSlice(LineNumber(row), CharOffset(firstUnit), CharOffset(firstUnit + units)));
        painter.setClipping(false);
        if (row == current_ && hasFocus()) {
            painter.setPen(QPen(colours.text().color(), 1, Qt::DotLine));
            painter.drawRect(band.adjusted(0, 0, -1, -1));
        }
        painter.setPen(colours.placeholderText().color());
        const QString number = QString::number(lines_->FileLine(LineNumber(row)).get() + 1);
        painter.drawText(QRect(0, int(y), gutter - kMarginX - 2, height), Qt::AlignRight | Qt::AlignVCenter, number);
    }
}

void FilterPane::keyPressEvent(QKeyEvent* event) {
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const qint64 page = std::max(1, VisibleRows() - 1);
    switch (event->key()) {
    case Qt::Key_Up: MoveTo(current_ - 1, extend); return;
    case Qt::Key_Down: MoveTo(current_ + 1, extend); return;
    case Qt::Key_PageUp: MoveTo(current_ - page, extend); return;
    case Qt::Key_PageDown: MoveTo(current_ + page, extend); return;
    case Qt::Key_Home: MoveTo(0, extend); return;
    case Qt::Key_End: MoveTo(RowCount() - 1, extend); return;
    case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
    case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current_ >= 0) emit Activated(current_);
        return;
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}

void FilterPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const qint64 row = RowAt(int(event->position().y()));
    if (row < RowCount()) MoveTo(row, event->modifiers() & Qt::ShiftModifier);
}

void FilterPane::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    MoveTo(RowAt(int(event->position().y())), true);
}

void FilterPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const qint64 row = RowAt(int(event->position().y()));
    if (row >= RowCount()) return;
    MoveTo(row, false);
    emit Activated(row);
}
