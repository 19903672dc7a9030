#pragma once

#include "DocumentSnapshot.h"
#include "FindQuery.h"

#include <functional>
#include <optional>

// How a search over a document ended.
enum class SearchOutcome {
    Done,
    Cancelled,  // the control said stop
    Stale,      // bytes read back no longer match what was loaded: the file changed, a reload follows
};

// What a caller may say to a search while it runs, between chunks of the file.
struct SearchControl {
    // Polled between chunks; true stops the search.
    std::function<bool()> cancelled;
    // Told the bytes searched so far and the bytes there are to search.
    std::function<void(qint64 done, qint64 total)> progress;
    // Matches the decoded text even where the bytes could be matched: what matching the bytes
    // must agree with, for tests and benchmarks.
    bool decodedOnly = false;
};

// A match in the whole text: its character offset (line breaks counted as two, the unit of the
// view's offsets) and length.
struct TextMatch {
    qint64 offset = 0;
    qint64 length = 0;

    bool operator==(const TextMatch&) const = default;
};

struct MatchCount {
    SearchOutcome outcome = SearchOutcome::Done;
    // Matches in the closed lines searched, and in the last line apart: an append may still
    // extend the last line, so only the first part can be kept when counting goes on after it.
    qint64 closed = 0;
    qint64 open = 0;
    // Lines on which a regular expression gave up (BoundedRegex.h), in the same two parts: their
    // matches after that point are not counted, so the counts are then lower bounds.
    qint64 closedGaveUp = 0;
    qint64 openGaveUp = 0;
};

// Counts the matches of matcher in lines [fromLine, LineCount()) of snapshot. Streams the file in
// large chunks on the calling thread and keeps no copy of it: for UTF-8 and CP932 a plain needle
// is searched for in the bytes themselves (in CP932 only at character boundaries, so an ASCII
// needle never matches the second byte of a double-byte character), and so is a regular
// expression in UTF-8 (Utf8Regex.h; a chunk holding a NUL or, read as UTF-8 by choice, invalid
// bytes is decoded); otherwise chunks of whole lines are decoded and matched. A line longer than a chunk is
// searched a window at a time, and a match across two windows of such a line is not found. A
// line on which a regular expression gives up is counted as such, and the search goes on at the
// next line. Costs a read and a hash of the bytes searched, and the match itself.
MatchCount CountMatches(const DocumentSnapshot& snapshot, const LineMatcher& matcher, qint64 fromLine,
                        const SearchControl& control = {});

struct FindResult {
    SearchOutcome outcome = SearchOutcome::Done;
    std::optional<TextMatch> match;  // none: the text holds no match at all
    bool wrapped = false;            // found only by going on from the other end of the text
};

// Forward: the first match that starts at or after character offset from; when there is none,
// the first match of the text (wrapped). Backward: the last match that starts before from; when
// there is none, the last match of the text (wrapped). The matches are those CountMatches counts,
// so the rest of a line on which a regular expression gave up is passed over.
// Costs what CountMatches costs for the part of the text searched (at most the whole text once,
// and the line of from twice).
FindResult FindMatch(const DocumentSnapshot& snapshot, const LineMatcher& matcher, qint64 from, bool forward,
                     const SearchControl& control = {});
