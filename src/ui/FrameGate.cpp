#include "FrameGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace {

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

FrameGate::FrameGate(QWidget* window, Clock clock)
    : QObject(window),
      window_(window),
      clock_(clock ? std::move(clock) : Clock(SteadyNs)),
      frameTimer_(new QTimer(this)) {
    frameTimer_->setSingleShot(true);
    // Never early: a frame drawn before its time would make the next one wait a frame more.
    frameTimer_->setTimerType(Qt::PreciseTimer);
    connect(frameTimer_, &QTimer::timeout, this, &FrameGate::DrawWaitingFrame);
    window_->installEventFilter(this);
}

bool FrameGate::eventFilter(QObject* watched, QEvent* event) {
    // Qt's widgets ask their window to draw what they marked dirty with one UpdateRequest, and ask
    // again only once it has been drawn: one held back here keeps every later update() of the
    // window waiting for the same frame.
    if (watched != window_ || event->type() != QEvent::UpdateRequest || drawing_) return false;
    if (frameTimer_->isActive()) return true;
    const QScreen* screen = window_->screen();
    pace_.SetFrame(FramePace::FrameOf(screen ? screen->refreshRate() : 0));
    const std::int64_t wait = pace_.Ask(clock_());
    if (wait == 0) {
        ++framesDrawn_;
        return false;
    }
    frameTimer_->start(int((wait + 999'999) / 1'000'000));
    return true;
}

void FrameGate::DrawWaitingFrame() {
    pace_.Drawn(clock_());
    ++framesDrawn_;
    drawing_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
    drawing_ = false;
}
