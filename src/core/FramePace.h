#pragma once

#include <cstdint>
#include <optional>

// When a repaint may be drawn so that a window draws at most once a frame of its display: a
// repaint asked for a frame or more after the last one drawn is drawn at once (the first write
// after a quiet spell shows without delay), one asked for sooner waits for the next frame, and
// every repaint asked for meanwhile is drawn by that one. Times are nanoseconds of a steady clock.
class FramePace {
public:
    // The display's frame, 1 s over its refresh rate (at least 1 ns).
    void SetFrame(std::int64_t frameNs);
    std::int64_t Frame() const { return frameNs_; }

    // A repaint asked for at now: 0 when it may be drawn at once, which then counts as the frame
    // drawn at now; otherwise how long it must wait for the next frame, when it calls Drawn. O(1).
    std::int64_t Ask(std::int64_t now);
    // The frame waited for is drawn at now.
    void Drawn(std::int64_t now) { last_ = now; }

    // Frames of displays that say nothing of their rate, or something no display has.
    static std::int64_t FrameOf(double refreshRate);

private:
    std::int64_t frameNs_ = 1'000'000'000 / 60;
    std::optional<std::int64_t> last_;
};
