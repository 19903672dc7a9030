/*
 * Keeps the requested interval and the enabled flag, and after each real change Apply starts or
 * stops the QTimer from both.
 */
#include "PollTimer.h"

#include <limits>

PollTimer::PollTimer(QObject* parent) : QObject(parent) {
    connect(&timer_, &QTimer::timeout, this, &PollTimer::Tick);
}

void PollTimer::SetInterval(quint32 milliseconds) {
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    Apply();
}

void PollTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Apply();
}

void PollTimer::Apply() {
    if (!enabled_ || interval_ == 0) {
        timer_.stop();
        return;
    }
    // QTimer takes an int, so an interval of 4000000000 ms runs at 2147483647 ms.
    constexpr quint32 longest = std::numeric_limits<int>::max();
    timer_.start(int(qMin(interval_, longest)));
}
