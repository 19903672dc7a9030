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
