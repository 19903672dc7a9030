/*
 * Maps runs of lines and single line places to pixel rows of a scroll bar's groove, scaling by
 * height over the line count and merging marks that would touch.
 */
#include "ScrollBarLook.h"

#include <algorithm>
#include <cmath>

std::vector<TrackMark> TrackMarks(const std::vector<LineRun>& runs, qint64 lines, int grooveTop, int height) {
    std::vector<TrackMark> marks;
    if (height <= 0) return marks;
    const double scale = double(height) / double(std::max<qint64>(1, lines));
    for (const LineRun& run : runs) {
        const int top = grooveTop + int(std::floor(double(run.first) * scale));
        const int bottom = std::max(top + 2, grooveTop + int(std::ceil(double(run.last) * scale)));
        if (!marks.empty() && top <= marks.back().bottom) {
            marks.back().bottom = std::max(marks.back().bottom, bottom);
        } else {
            marks.push_back({top, bottom});
        }
    }
    return marks;
}

void AddTrackTicks(std::vector<TrackMark>& marks, const std::vector<qint64>& places, qint64 lines, int grooveTop,
                   int height, TrackMarkKind kind) {
    if (height <= 0 || places.empty()) return;
    const double scale = double(height) / double(std::max<qint64>(1, lines));
    // Ticks merge only with ticks added by this call, never with marks of another kind already in
    // marks.
    const size_t first = marks.size();
    for (const qint64 place : places) {
        // A tick stays within the groove, the one for the text's end too.
        const int top = grooveTop + std::clamp(int(std::floor(double(place) * scale)), 0, std::max(0, height - 2));
        if (marks.size() > first && top <= marks.back().bottom) {
            marks.back().bottom = std::max(marks.back().bottom, top + 2);
        } else {
            marks.push_back({top, top + 2, kind});
        }
    }
}
