/*
 * Implements counting and finding matches over a document snapshot. A count sums each line batch's
 * tallies into one MatchCount. A find walks lines with a Searcher, turns each chunk's raw matches
 * into text offsets, and keeps the first one on the wanted side of from. If that walk finishes
 * without one, it walks the other part once more, taking any match. A match is returned only when
 * the search ended Done.
 */
#include "DocumentSearch.h"

#include "ChunkWalk.h"
#include "LineSearch.h"
#include "MatchOffsets.h"

#include <algorithm>
#include <thread>

namespace {

// A walk with its offsets, for the searches that want matches as offsets of the text.
class Searcher : public ChunkWalker {
public:
    Searcher(const DocumentSnapshot& snapshot, const LineMatcher& matcher, const SearchControl& control)
        : ChunkWalker(snapshot, matcher, control), offsets_(snapshot) {}

    // Passes the walker's current Search() along, so the offset is computed from the chunk being
    // walked.
    TextMatch Offset(const Chunk& chunk, const char* data, const RawMatch& raw) {
        return offsets_.Offset(Search(), chunk, data, raw);
    }

private:
    MatchOffsets offsets_;
};

}  // namespace

MatchCount CountMatches(const DocumentSnapshot& snapshot, const LineMatcher& matcher, qint64 fromLine,
                        const SearchControl& control) {
    MatchCount count;
    // Decoding and matching a regular expression cost far more than reading: the stretches are
    // counted on every core, and their counts summed.
    count.outcome = SearchLines(snapshot, matcher, fromLine, {false, false}, control, [&count](LineBatch& batch) {
        count.closed += batch.count.closed;
        count.open += batch.count.open;
        count.closedGaveUp += batch.count.closedGaveUp;
        count.openGaveUp += batch.count.openGaveUp;
        return true;
    });
    return count;
}

FindResult FindMatch(const DocumentSnapshot& snapshot, const LineMatcher& matcher, qint64 from, bool forward,
                     const SearchControl& control) {
    FindResult result;
    // An unusable matcher returns the default result: outcome Done with no match.
    if (!matcher.IsUsable()) return result;
    Searcher searcher(snapshot, matcher, control);
    const qint64 lines = snapshot.LineCount();
    const qint64 fromLine = snapshot.LineOfOffset(std::max<qint64>(0, from));
    std::vector<RawMatch> raws;
    // The first pass takes a match on the near side of from; the second, after wrapping, any.
    bool wrapped = false;
    // Storing a match and returning false ends the walk; returning true asks for the next chunk.
    auto take = [&](const Chunk& chunk, const char* data) {
        if (searcher.Scan(chunk, data, &raws) == 0) return true;
        if (forward) {
            for (const RawMatch& raw : raws) {
                const TextMatch match = searcher.Offset(chunk, data, raw);
                if (wrapped || match.offset >= from) {
                    result.match = match;
                    return false;
                }
            }
        } else {
            // Matches are taken last to first, so the nearest one before from wins.
            for (auto raw = raws.rbegin(); raw != raws.rend(); ++raw) {
                const TextMatch match = searcher.Offset(chunk, data, *raw);
                if (wrapped || match.offset < from) {
                    result.match = match;
                    return false;
                }
            }
        }
        return true;
    };
    if (forward) {
        searcher.Walk(fromLine, lines, false, take);
        if (!result.match && searcher.Outcome() == SearchOutcome::Done) {
            wrapped = true;
            searcher.Walk(0, fromLine + 1, false, take);
        }
    } else {
        searcher.Walk(0, fromLine + 1, true, take);
        if (!result.match && searcher.Outcome() == SearchOutcome::Done) {
            wrapped = true;
            searcher.Walk(fromLine, lines, true, take);
        }
    }
    result.outcome = searcher.Outcome();
    result.wrapped = wrapped && result.match.has_value();
    // A cancelled or stale search drops any match it had found.
    if (result.outcome != SearchOutcome::Done) result.match.reset();
    return result;
}
