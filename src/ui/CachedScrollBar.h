#pragma once

#include "ScrollBarLook.h"

#include <QPixmap>
#include <QScrollBar>
#include <QStyle>

#include <cstdint>
#include <optional>
#include <vector>

class QStyleOptionSlider;

// A scroll bar that paints only what changes. A change of range, steps or value repaints it only
// when its look (see ScrollBarLook) differs once the changes of a turn of the event loop are all
// made: a text that grows under a handle that stays put asks for no paint. A paint that Qt asks
// for all the same (the view beside it repainted at each check of a busy log) copies the bar as
// the style last drew it, with the part under the pointer, unless a part of it is pressed.
class CachedScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit CachedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // What the bar shows now.
    ScrollBarLook Look() const;

protected:
    // The marks the bar shows in its groove; none here.
    virtual std::vector<TrackMark> Marks(const QRect& groove) const;
    // The look as last painted or asked for.
    const ScrollBarLook& Shown() const { return shown_; }
    QRect Groove() const;
    // The look changed (marks given anew, say): repaints once the turn's changes are made.
    void CompareLater();

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    void UpdateIfChanged();

    ScrollBarLook shown_;
    bool comparePosted_ = false;
    QPixmap drawn_;
    ScrollBarLook drawnLook_;
    qint64 drawnPalette_ = 0;
    int drawnState_ = 0;
    QStyle::SubControl drawnHover_ = QStyle::SC_None;
    // Where the pointer was at the last hover event, while it is over the bar.
    std::optional<QPoint> hover_;
};
