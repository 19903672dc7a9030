#include "DocumentSearch.h"

#include "ChunkWalk.h"
#include "MatchOffsets.h"

#include <algorithm>
#include <thread>

namespace {

// Texts larger than this are counted on two threads.
constexpr qint64 kParallelBytes = qint64(64) << 20;

// A walk with its offsets, for the searches that want matches as offsets of the text.
class Searcher : public ChunkWalker {
public:
    Searcher(const DocumentSnapshot& snapshot, const LineMatcher& matcher, const SearchControl& control)
        : ChunkWalker(snapshot, matcher, control), offsets_(snapshot) {}

    TextMatch Offset(const Chunk& chunk, const char* data, const RawMatch& raw) {
        return offsets_.Offset(Search(), chunk, data, raw);
    }

private:
    MatchOffsets offsets_;
};

// Counts lines [first, end); reports progress only when told to.
MatchCount CountPart(const DocumentSnapshot& snapshot, const LineMatcher& matcher, qint64 first, qint64 end,
                     const SearchControl& control) {
    MatchCount count;
    Searcher searcher(snapshot, matcher, control);
    const qint64 lastLine = snapshot.LineCount() - 1;
    searcher.Walk(first, end, false, [&](const Chunk& chunk, const char* data) {
        const bool open = chunk.line == lastLine;
        const qint64 found = searcher.Scan(chunk, data, nullptr, open ? &count.openGaveUp : &count.closedGaveUp);
        (open ? count.open : count.closed) += found;
        return true;
    });
    count.outcome = searcher.Outcome();
    return count;
}

}  // namespace

MatchCount CountMatches(const DocumentSnapshot& snapshot, const LineMatcher& matcher, qint64 fromLine,
                        const SearchControl& control) {
    if (!matcher.IsUsable() || fromLine >= snapshot.LineCount()) return {};
    const qint64 first = std::max<qint64>(0, fromLine);
    const qint64 lines = snapshot.LineCount();
    const qint64 start = snapshot.LineByteStart(first);
    // A large text is counted in two halves at once, one on a helper thread: decoding and
    // matching a regular expression cost far more than reading, and a second core halves them.
    const qint64 split = snapshot.LineOfByte(start + (snapshot.ByteSize() - start) / 2);
    const bool halves = std::thread::hardware_concurrency() > 1 && snapshot.ByteSize() - start > kParallelBytes &&
                        split > first && split < lines - 1;
    if (!halves) return CountPart(snapshot, matcher, first, lines, control);
    // Progress comes from the first half alone, as if it were the whole (one thread reports).
    SearchControl quiet;
    quiet.cancelled = control.cancelled;
    quiet.decodedOnly = control.decodedOnly;
    SearchControl reporting;
    reporting.cancelled = control.cancelled;
    reporting.decodedOnly = control.decodedOnly;
    if (control.progress)
        reporting.progress = [&control](qint64 done, qint64 total) { control.progress(2 * done, 2 * total); };
    MatchCount second;
    // A matcher of its own: copies of one share the compiled expression.
    std::thread helper(
        [&, own = LineMatcher(matcher.Query())] { second = CountPart(snapshot, own, split, lines, quiet); });
    MatchCount count = CountPart(snapshot, matcher, first, split, reporting);
    helper.join();
    if (count.outcome == SearchOutcome::Done) count.outcome = second.outcome;
    count.closed += second.closed;
    count.open += second.open;
    count.closedGaveUp += second.closedGaveUp;
    count.openGaveUp += second.openGaveUp;
    return count;
}

FindResult FindMatch(const DocumentSnapshot& snapshot, const LineMatcher& matcher, qint64 from, bool forward,
                     const SearchControl& control) {
    FindResult result;
    if (!matcher.IsUsable()) return result;
    Searcher searcher(snapshot, matcher, control);
    const qint64 lines = snapshot.LineCount();
    const qint64 fromLine = snapshot.LineOfOffset(std::max<qint64>(0, from));
    std::vector<RawMatch> raws;
    // The first pass takes a match on the near side of from; the second, after wrapping, any.
    bool wrapped = false;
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
    if (result.outcome != SearchOutcome::Done) result.match.reset();
    return result;
}
