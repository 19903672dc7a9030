#include "ChangeCoalescer.h"

#include <algorithm>

ChangeCoalescer::ChangeCoalescer(int gapMs, int stormGapMs, QObject* parent)
    : QObject(parent), gapMs_(gapMs), stormGapMs_(std::max(gapMs, stormGapMs)) {
    timer_.setSingleShot(true);
    // A coarse timer may fire a few milliseconds late; that only lengthens the gap.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ChangeCoalescer::GapEnded);
}

void ChangeCoalescer::Notify() {
    if (timer_.isActive()) {
        pending_ = true;
        return;
    }
    const qint64 since = sinceCheck_.isValid() ? sinceCheck_.elapsed() : gapMs_;
    if (since >= gapMs_) {
        // A lone change: checked at once, and the source keeps listening.
        Fire();
        return;
    }
    pending_ = true;
    timer_.start(int(gapMs_ - since));
}

void ChangeCoalescer::Cancel() {
    timer_.stop();
    pending_ = false;
    busyGaps_ = 0;
}

void ChangeCoalescer::GapEnded() {
    if (collect_ && collect_()) pending_ = true;
    if (!pending_) {
        busyGaps_ = 0;
        emit Listen();
        return;
    }
    pending_ = false;
    // The storm may go on: the next gap is collected at its end too, without listening meanwhile.
    busyGaps_ = std::min(busyGaps_ + 1, kGapsBeforeStorm);
    timer_.start(busyGaps_ >= kGapsBeforeStorm ? stormGapMs_ : gapMs_);
    Fire();
}

void ChangeCoalescer::Fire() {
    // Started before the check runs, so a check that takes longer than the gap does not make the
    // next notification wait at all.
    sinceCheck_.start();
    emit Check();
}
