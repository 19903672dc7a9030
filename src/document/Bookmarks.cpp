/*
 * Keeps the marked lines as a sorted vector without repeats, which every method relies on. Toggle
 * inserts or erases at the lower_bound position, the lookups and stepping use binary searches, and
 * Assign and Rewritten rebuild the vector in order.
 */
#include "Bookmarks.h"

#include <algorithm>

bool Bookmarks::Toggle(qint64 line) {
    // lower_bound gives the first mark not below line: where an equal mark would be, and also
    // where a new one keeps the order.
    const auto at = std::lower_bound(lines_.begin(), lines_.end(), line);
    if (at != lines_.end() && *at == line) {
        lines_.erase(at);
        return false;
    }
    lines_.insert(at, line);
    return true;
}

bool Bookmarks::Contains(qint64 line) const {
    return std::binary_search(lines_.begin(), lines_.end(), line);
}

qint64 Bookmarks::Next(qint64 line) const {
    if (lines_.empty()) return -1;
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), line);
    // Wraps past the end: with marks {3, 9}, Next(9) finds no mark above 9 and returns 3.
    return after == lines_.end() ? lines_.front() : *after;
}

qint64 Bookmarks::Previous(qint64 line) const {
    if (lines_.empty()) return -1;
    const auto at = std::lower_bound(lines_.begin(), lines_.end(), line);
    // With marks {3, 9}, Previous(3) finds 3 at the front, so it wraps to 9; Previous(5) gives 3.
    return at == lines_.begin() ? lines_.back() : *(at - 1);
}

void Bookmarks::Assign(std::vector<qint64> lines, qint64 lineCount) {
    // Out-of-range lines are dropped before sorting, so the sort and unique see only lines that
    // can stay.
    std::erase_if(lines, [lineCount](qint64 line) { return line < 0 || line >= lineCount; });
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    lines_ = std::move(lines);
}

void Bookmarks::Rewritten(const RewriteMap& map) {
    std::vector<qint64> kept;
    kept.reserve(lines_.size());
    for (const qint64 line : lines_) {
        const qint64 moved = map.NewLine(line);
        if (moved >= 0) kept.push_back(moved);
    }
    // NewLine keeps the order of the lines it keeps.
    lines_ = std::move(kept);
}
