/*
 * Matches the lines of two hash lists by a forward search over edit counts d, snapshotting the
 * frontier before each d. Once some d reaches both ends, the snapshots are walked back from the
 * end to collect the matched pairs, which the final reverse puts in ascending order.
 */
#include "LineDiff.h"

#include <algorithm>

std::optional<KeptLines> CommonLines(std::span<const quint64> before, std::span<const quint64> after, qint64 maxEdits) {
    const qint64 n = qint64(before.size());
    const qint64 m = qint64(after.size());
    const qint64 limit = std::min(maxEdits, n + m);
    // v[offset + k]: the furthest x on diagonal k (y = x - k) reached with d edits.
    const qint64 offset = limit + 1;
    std::vector<qint64> v(size_t(2 * limit + 3), 0);
    // For each d, the diagonals -d-1 .. d+1 of v as they were before step d, for the way back.
    std::vector<std::vector<qint64>> trace;
    qint64 edits = -1;
    for (qint64 d = 0; d <= limit && edits < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
        for (qint64 k = -d; k <= d; k += 2) {
            // Down takes diagonal k+1's x and moves y on (a line inserted); otherwise diagonal
            // k-1's x plus one (a line deleted), whichever got further.
            const bool down = k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]);
            qint64 x = down ? v[size_t(offset + k + 1)] : v[size_t(offset + k - 1)] + 1;
            qint64 y = x - k;
            while (x < n && y < m && before[size_t(x)] == after[size_t(y)]) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                edits = d;
                break;
            }
        }
    }
    if (edits < 0) return std::nullopt;
    KeptLines kept;
    qint64 x = n;
    qint64 y = m;
    for (qint64 d = edits; d > 0; --d) {
        const std::vector<qint64>& previous = trace[size_t(d)];
        // previous[i] is diagonal i - d - 1.
        const auto at = [&](qint64 k) { return previous[size_t(k + d + 1)]; };
        const qint64 k = x - y;
        // Remakes the forward pass's choice at step d from the values step d started from.
        // Example: before A B, after A C B: step 0 reaches (1,1), step 1 goes down and slides to
        // (2,3); walking back keeps (1,2), then (0,0).
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const qint64 previousK = down ? k + 1 : k - 1;
        const qint64 previousX = at(previousK);
        const qint64 previousY = previousX - previousK;
        const qint64 startX = down ? previousX : previousX + 1;
        while (x > startX) {
            kept.emplace_back(--x, --y);
        }
        x = previousX;
        y = previousY;
    }
    while (x > 0 && y > 0) kept.emplace_back(--x, --y);
    std::reverse(kept.begin(), kept.end());
    return kept;
}
