#include "FramePace.h"

#include <algorithm>
#include <cmath>

void FramePace::SetFrame(std::int64_t frameNs) {
    frameNs_ = std::max<std::int64_t>(1, frameNs);
}

std::int64_t FramePace::Ask(std::int64_t now) {
    // A clock read before the last frame (another thread's, a test's) counts as that frame's time.
    if (last_ && now < *last_ + frameNs_) return *last_ + frameNs_ - std::max(now, *last_);
    last_ = now;
    return 0;
}

std::int64_t FramePace::FrameOf(double refreshRate) {
    // Offscreen and virtual displays say 60; a rate of 0 or a wild one is taken as 60 as well.
    const double rate = std::isfinite(refreshRate) && refreshRate >= 1 && refreshRate <= 1000 ? refreshRate : 60.0;
    return std::int64_t(std::llround(1e9 / rate));
}
