#include "ChangeCoalescer.h"

#include <algorithm>

SteadyGapClock::SteadyGapClock() {
    steady_.start();
    timer_.setSingleShot(true);
    // A coarse timer may fire a few milliseconds late; that only lengthens the gap.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { End(); });
}

ChangeCoalescer::ChangeCoalescer(int gapMs, int stormGapMs, QObject* parent, std::unique_ptr<GapClock> clock)
    : QObject(parent),
      gapMs_(gapMs),
      stormGapMs_(std::max(gapMs, stormGapMs)),
      clock_(clock ? std::move(clock) : std::make_unique<SteadyGapClock>()) {
    clock_->SetEnded([this] { GapEnded(); });
}

void ChangeCoalescer::Notify() {
    if (clock_->Running()) {
        pending_ = true;
        return;
    }
    const qint64 since = lastCheck_ ? clock_->NowMs() - *lastCheck_ : gapMs_;
    if (since >= gapMs_) {
        // A lone change: checked at once, and the source keeps listening.
        Fire();
        return;
    }
    pending_ = true;
    clock_->Start(int(gapMs_ - since));
}

void ChangeCoalescer::Cancel() {
    clock_->Stop();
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
    clock_->Start(busyGaps_ >= kGapsBeforeStorm ? stormGapMs_ : gapMs_);
    Fire();
}

void ChangeCoalescer::Fire() {
    // Started before the check runs, so a check that takes longer than the gap does not make the
    // next notification wait at all.
    lastCheck_ = clock_->NowMs();
    emit Check();
}
