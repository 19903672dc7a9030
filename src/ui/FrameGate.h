#pragma once

#include "FramePace.h"

#include <QObject>

#include <cstdint>
#include <functional>

class QTimer;
class QWidget;

// Paces the repaints of a top-level window to its screen's refresh rate (QScreen::refreshRate;
// 60 where it says nothing sensible): every widget of the window that asks for a repaint within a
// frame of the last one drawn is drawn by one repaint at the next frame, so a storm of writes to
// a followed log lays out and draws the screen once a frame, however often it is checked; a
// repaint asked for after a quiet spell is drawn at once (FramePace). It holds back the window's
// requests to draw what its widgets marked dirty, never an expose or a resize of the window.
class FrameGate : public QObject {
    Q_OBJECT

public:
    // Steady nanoseconds.
    using Clock = std::function<std::int64_t()>;

    // Paces window (a top-level widget; the gate is its child). clock, when given, replaces the
    // steady clock (tests move it by hand).
    explicit FrameGate(QWidget* window, Clock clock = {});

    // Repaints drawn at once or at their frame (a test's count).
    quint64 FramesDrawn() const { return framesDrawn_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DrawWaitingFrame();

    QWidget* window_;
    Clock clock_;
    FramePace pace_;
    QTimer* frameTimer_;
    bool drawing_ = false;
    quint64 framesDrawn_ = 0;
};
