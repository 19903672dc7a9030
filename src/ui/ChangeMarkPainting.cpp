/*
 * Paints the change marks behind a view's text, the deletion markers above it, and the marks in
 * the view's scroll bar track. The colours derive from the palette, and a base of low lightness
 * gets brighter variants. The painting functions take the rows the view painted, ordered by line,
 * and mark each by its line. ChangeMarkScrollBar keeps pointers to the marks and bookmarks along
 * with a line count. Marks() turns them into track marks for a groove, and paintEvent draws the
 * marks its base reports as shown in two columns.
 */
#include "ChangeMarkPainting.h"

#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

QColor ChangeTint(const QPalette& palette) {
    QColor tint = palette.color(QPalette::Highlight);
    // An alpha of 48 out of 255 leaves the tint about a fifth opaque.
    tint.setAlpha(48);
    return tint;
}

namespace {

bool DarkBase(const QPalette& palette) {
    // Lightness under 0.5 counts as a dark base, which gets the lighter variant of each colour.
    return palette.color(QPalette::Base).lightnessF() < 0.5;
}

}  // namespace

QColor DeletionColour(const QPalette& palette) {
    return DarkBase(palette) ? QColor(255, 110, 96) : QColor(200, 40, 32);
}

QColor BookmarkColour(const QPalette& palette) {
    return DarkBase(palette) ? QColor(200, 140, 255) : QColor(140, 50, 200);
}

void PaintChangeMarks(QPainter& painter, const ChangeMarks& marks, const std::vector<PaintedRows>& rows, qreal width,
                      const QPalette& palette) {
    // A negative FirstAdded means no line has been added, so with no runs either there is nothing
    // to paint.
    if (marks.Runs().empty() && marks.FirstAdded() < 0) return;
    const QColor tint = ChangeTint(palette);
    for (const PaintedRows& stretch : rows) {
        if (marks.IsMarked(stretch.line))
            painter.fillRect(QRectF(0, stretch.top, width, stretch.bottom - stretch.top), tint);
    }
    QColor divider = palette.color(QPalette::Highlight);
    divider.setAlpha(200);
    for (const PaintedRows& stretch : rows) {
        // Only the stretch where the line starts gets the divider, drawn once at its top.
        if (stretch.lineStart && stretch.line == marks.FirstAdded()) {
            painter.fillRect(QRectF(0, stretch.top, width, 1), divider);
            break;
        }
    }
}

void PaintDeletions(QPainter& painter, const ChangeMarks& marks, const std::vector<PaintedRows>& rows, qreal width,
                    const QPalette& palette) {
    // The front and back rows are read below, so an empty row list returns here.
    if (marks.Deletions().empty() || rows.empty()) return;
    const QColor colour = DeletionColour(palette);
    const auto draw = [&](qreal y) {
        painter.save();
        // Antialiasing stays off for the one-pixel dashed line so it stays sharp; save and restore
        // keep the caller's pen, brush and hints.
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(colour, 1, Qt::DashLine);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, y), QPointF(width, y));
        // A wedge at the left edge shows the place where a dashed line is hard to see.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // A triangle five pixels wide and eight high, pointing right from the left edge.
        const QPointF wedge[] = {{0, y - 4}, {5, y}, {0, y + 4}};
        painter.drawPolygon(wedge, 3);
        painter.restore();
    };
    const qint64 firstShown = rows.front().line;
    const qint64 lastShown = rows.back().line;
    // The lower_bound needs the deletions in ascending order. The places checked run from the
    // first shown line to one past the last, which can be a deletion at the end of the text.
    const auto from = std::lower_bound(marks.Deletions().begin(), marks.Deletions().end(), firstShown);
    for (auto it = from; it != marks.Deletions().end() && *it <= lastShown + 1; ++it) {
        const qint64 place = *it;
        const auto start = std::find_if(rows.begin(), rows.end(), [place](const PaintedRows& stretch) {
            return stretch.lineStart && stretch.line == place;
        });
        if (start != rows.end()) {
            draw(start->top);
        } else if (place >= marks.LineCount() && lastShown == place - 1) {
            // Deleted from the end of a text without a final line break: below its last row.
            draw(rows.back().bottom - 1);
        }
    }
}

ChangeMarkScrollBar::ChangeMarkScrollBar(QWidget* parent) : CachedScrollBar(Qt::Vertical, parent) {}

void ChangeMarkScrollBar::SetMarks(const ChangeMarks* marks, qint64 lines) {
    marks_ = marks;
    // The line count is kept at least 1, even for an empty text.
    lines_ = std::max<qint64>(1, lines);
    CompareLater();
}

void ChangeMarkScrollBar::SetBookmarks(const Bookmarks* bookmarks, qint64 lines) {
    bookmarks_ = bookmarks;
    lines_ = std::max<qint64>(1, lines);
    CompareLater();
}

std::vector<TrackMark> ChangeMarkScrollBar::Marks(const QRect& groove) const {
    std::vector<TrackMark> marks;
    if (marks_ != nullptr) {
        // Change runs come first, then deletion ticks, then bookmark ticks, all placed in the same
        // groove.
        marks = TrackMarks(marks_->Runs(), lines_, groove.top(), groove.height());
        AddTrackTicks(marks, marks_->Deletions(), lines_, groove.top(), groove.height(), TrackMarkKind::Deletion);
    }
    if (bookmarks_ != nullptr)
        AddTrackTicks(marks, bookmarks_->Lines(), lines_, groove.top(), groove.height(), TrackMarkKind::Bookmark);
    return marks;
}

void ChangeMarkScrollBar::paintEvent(QPaintEvent* event) {
    CachedScrollBar::paintEvent(event);
    if (Shown().marks.empty()) return;
    const QRect groove = Groove();
    QPainter painter(this);
    QColor change = palette().color(QPalette::Highlight);
    change.setAlpha(220);
    const QColor deletion = DeletionColour(palette());
    const QColor bookmark = BookmarkColour(palette());
    // Two columns, so a bookmark on a changed line shows beside its change mark.
    const int half = std::max(1, groove.width() / 2);
    const int changeLeft = groove.left() + std::max(1, groove.width() / 6);
    const int changeWidth = std::max(1, groove.left() + half - changeLeft);
    const int bookmarkLeft = groove.left() + half;
    const int bookmarkWidth = std::max(1, groove.right() - std::max(1, groove.width() / 6) - bookmarkLeft + 1);
    for (const TrackMark& m : Shown().marks) {
        switch (m.kind) {
        case TrackMarkKind::Change:
            painter.fillRect(QRect(changeLeft, m.top, changeWidth, m.bottom - m.top), change);
            break;
        case TrackMarkKind::Deletion:
            painter.fillRect(QRect(changeLeft, m.top, changeWidth, m.bottom - m.top), deletion);
            break;
        case TrackMarkKind::Bookmark:
            painter.fillRect(QRect(bookmarkLeft, m.top, bookmarkWidth, m.bottom - m.top), bookmark);
            break;
        }
    }
}
