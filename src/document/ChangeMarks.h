#pragma once

#include "DocumentReader.h"
#include "RewriteMap.h"

#include <QtGlobal>

#include <vector>

// A run of marked lines, [first, last).
struct LineRun {
    qint64 first = 0;
    qint64 last = 0;
};

// The lines added or changed since the user last looked. The owner tells it of every load of the
// watched file and of every moment the user is taken to have seen the text (the window losing the
// focus, the marks cleared by hand); the marks keep growing in between. It keeps the line count
// and last line's size of the document it saw last, so an append needs nothing else.
class ChangeMarks {
public:
    // Rewrites past these many lines of middle part, or this many lines inserted and deleted in
    // it, mark the whole middle part instead of diffing it.
    static constexpr qint64 kDiffCap = kRewriteDiffCap;
    static constexpr qint64 kDiffLinesCap = kRewriteDiffLinesCap;

    // A new file (or one back after it was missing), or the marks turned on: no marks, and what
    // document shows now counts as seen. O(1).
    void Reset(const TextDocument& document);
    // The user has seen document as it is: no marks. O(1).
    void Seen(const TextDocument& document);

    // document grew by an append since it was last told: its new lines are marked, and the old
    // last line when the append extended it. O(runs added), nothing in proportion to the file.
    void Appended(const TextDocument& document);
    // after replaced before (a rewrite): Rewritten with CompareRewrite(before, after).
    void Replaced(const TextDocument& before, const TextDocument& after);
    // A rewrite that kept the old lines as map says (see CompareRewrite) left after: lines common
    // to both at the start and at the end are kept with their marks, the middle part's lines
    // that the diff keeps keep theirs, the others are marked. Where more old lines went than new
    // ones came is added to the deletions; earlier deletions move with their lines. O(runs +
    // middle).
    void Rewritten(const RewriteMap& map, const TextDocument& after);

    // What a load of the watched file found, applied: nothing for Unchanged, Appended for an
    // append, Replaced for a rewrite of before (Reset when there is no before). after is the
    // document shown from now on (for an append, before grown).
    void Loaded(LoadKind kind, const TextDocument* before, const TextDocument& after);

    // The marked runs, ascending and apart.
    const std::vector<LineRun>& Runs() const { return runs_; }
    // How many lines are marked. O(1).
    qint64 MarkedLines() const { return marked_; }
    // Whether line is marked. O(log runs).
    bool IsMarked(qint64 line) const;
    // The first line added since the user last looked (the divider goes above it), or -1 when
    // nothing was added. O(1).
    qint64 FirstAdded() const { return firstAdded_; }
    // The first line of the first run that starts after line, or -1; the first line of the last
    // run that starts before line, or -1. O(log runs).
    qint64 NextRun(qint64 line) const;
    qint64 PreviousRun(qint64 line) const;
    // Where lines of the text the user last looked at were deleted since: for each place, the
    // line now below it (the text's line count when they were deleted from its end), ascending
    // and apart. The view draws a thin marker there, between two rows.
    const std::vector<qint64>& Deletions() const { return deletions_; }
    // The line count of the document as last told. O(1).
    qint64 LineCount() const { return lineCount_; }

private:
    void Remember(const TextDocument& document);
    void Mark(qint64 first, qint64 last);
    void Recount();

    std::vector<LineRun> runs_;
    std::vector<qint64> deletions_;
    qint64 marked_ = 0;
    qint64 firstAdded_ = -1;
    // The document as last told: lines, the last line's bytes, the lines of text shown.
    qint64 lineCount_ = 1;
    qint64 lastLineBytes_ = 0;
    qint64 textLines_ = 0;
    // Where the text ended when the user last looked.
    qint64 seenEnd_ = 0;
};
