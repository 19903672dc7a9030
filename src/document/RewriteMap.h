#pragma once

#include "LineDiff.h"

#include <QtGlobal>

#include <vector>

class TextDocument;

// How a rewrite of the watched file kept the lines of the text before it: the lines common to
// both at the start (the head, in place) and at the end (the tail, moved by the change in
// length), and in between the middle part's lines that the diff kept. Every mark that follows
// lines (the change marks, the bookmarks) applies the same map, so they never disagree about
// where a line went.
struct RewriteMap {
    // Lines of text before and after (TextDocument::TextLineCount()).
    qint64 oldLines = 0;
    qint64 newLines = 0;
    // Lines [0, head) of both are the same; so are the last tail lines of each.
    qint64 head = 0;
    qint64 tail = 0;
    // The middle part's lines the diff kept, (old, new), counted from head, both ascending. Empty
    // when the middle part was too large to diff: none of its lines are kept then.
    KeptLines middle;

    // Lines in the middle part of the old text, and of the new one.
    qint64 OldMiddle() const { return oldLines - tail - head; }
    qint64 NewMiddle() const { return newLines - tail - head; }
    // Where oldLine is in the new text, or -1 when the rewrite dropped or changed it (and for a
    // line past the old text). O(log middle).
    qint64 NewLine(qint64 oldLine) const;
    // Where the place above oldLine (a divider between two rows, oldLines for the text's end) is
    // in the new text; a place inside the rewritten part goes to the first line kept below it.
    // O(log middle).
    qint64 NewPlace(qint64 oldLine) const;
    // The places where more old lines went than new ones came, as the line now below each (the
    // new text's line count at its end), ascending and apart: a pure deletion, or a run of lines
    // replaced by fewer. O(middle).
    std::vector<qint64> Deletions() const;
};

// How after kept the lines of before. Lines common to both at the start and at the end are found
// by the stored line hashes; lines without a hash (past TextDocument::kHashedLinesCap) compare by
// where they lie and the fingerprints of the blocks they lie in, so past the hashes only lines in
// blocks the rewrite left alone are kept. The middle part is diffed by line hashes (CommonLines),
// unless it is over kDiffLinesCap lines or needs more than kDiffCap edits. Costs a compare of the
// stored hashes and of the block fingerprints (milliseconds for ten million lines), lookups of
// the lines near the changed blocks, and the bounded diff.
RewriteMap CompareRewrite(const TextDocument& before, const TextDocument& after);

// A rewrite's middle part past these many lines, or needing this many lines inserted and deleted,
// keeps none of its lines instead of being diffed.
inline constexpr qint64 kRewriteDiffCap = 1000;
inline constexpr qint64 kRewriteDiffLinesCap = 50'000'000 / kRewriteDiffCap;
