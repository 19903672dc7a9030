#pragma once

#include "DocumentSearch.h"

#include <functional>
#include <vector>

// A line a search of lines selected: its number in the file, its characters (its line break not
// included) and the matches it holds (0 for a line selected for holding none).
struct FoundLine {
    qint64 line = 0;
    qint64 units = 0;
    qint64 matches = 0;

    bool operator==(const FoundLine&) const = default;
};

// What lines [first, end) of a text held, searched as one stretch: the lines selected, in order,
// and the matches counted there (split into the closed lines and the last line, as MatchCount).
struct LineBatch {
    qint64 first = 0;
    qint64 end = 0;
    std::vector<FoundLine> lines;
    MatchCount count;
    // Bytes of the text searched up to the end of this batch, of those there are to search.
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
};

// Which lines a search of lines hands over.
struct LineSelection {
    // The lines without a match rather than those with one (an empty last line is never one).
    bool invert = false;
    // False: only the counts, no lines (what a count of matches needs).
    bool lines = true;
};

// Called with each batch, in line order, one call at a time (from any of the search's threads);
// returns false to stop the search (its outcome is then Cancelled).
using BatchSink = std::function<bool(LineBatch& batch)>;

// Searches lines [fromLine, LineCount()) of snapshot for matcher's matches, in line-aligned
// stretches of a few megabytes on as many threads as threads says (0: one per core; a range of
// one stretch runs on the calling thread alone), and hands the stretches to sink in line order as
// soon as every stretch before each is done, so a list of lines fills from the top. At most a few
// stretches per thread are held at once, whatever the text's size. The matches are those
// CountMatches counts. control.progress, when given, is told the bytes handed over so far (from
// the calling thread or a helper, one call at a time); control.cancelled is polled from every
// thread between chunks. Costs what CountMatches costs, on several cores, plus a pass over the
// line breaks of the stretches that hold matches when lines are wanted.
SearchOutcome SearchLines(const DocumentSnapshot& snapshot, const LineMatcher& matcher, qint64 fromLine,
                          LineSelection selection, const SearchControl& control, const BatchSink& sink,
                          int threads = 0);

// Bytes in one stretch of SearchLines.
inline constexpr qint64 kLineStretchBytes = qint64(4) << 20;
