#include "ChangeCoalescer.h"

ChangeCoalescer::ChangeCoalescer(int gapMs, QObject* parent) : QObject(parent), gapMs_(gapMs) {
    timer_.setSingleShot(true);
    // A coarse timer may fire a few milliseconds late; that only lengthens the gap.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ChangeCoalescer::Fire);
}

void ChangeCoalescer::Notify() {
    if (timer_.isActive()) return;
    const qint64 since = sinceCheck_.isValid() ? sinceCheck_.elapsed() : gapMs_;
    if (since >= gapMs_) {
        Fire();
        return;
    }
    timer_.start(int(gapMs_ - since));
}

void ChangeCoalescer::Cancel() {
    timer_.stop();
}

void ChangeCoalescer::Fire() {
    // Started before the check runs, so a check that takes longer than the gap does not make the
    // next notification wait at all.
    sinceCheck_.start();
    emit Check();
}
