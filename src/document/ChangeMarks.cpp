/*
 * Keeps changed lines as ascending, disjoint runs [first, last), plus deletion places and the
 * first added line, updated on each load of the watched file. Loaded picks the path. Appended
 * marks from the old last line, if it grew, to the new end of the text. A rewrite maps the old
 * runs through a RewriteMap. Seen and Reset clear everything. Each path ends in Remember, which
 * stores what the next Appended compares against.
 */
#include "ChangeMarks.h"

#include "TextDocument.h"

#include <algorithm>
#include <span>

void ChangeMarks::Remember(const TextDocument& document) {
    lineCount_ = document.LineCount();
    const qint64 last = lineCount_ - 1;
    lastLineBytes_ = document.LineByteEnd(last) - document.LineByteStart(last);
    textLines_ = document.TextLineCount();
}

void ChangeMarks::Reset(const TextDocument& document) {
    Seen(document);
}

void ChangeMarks::Seen(const TextDocument& document) {
    runs_.clear();
    deletions_.clear();
    marked_ = 0;
    firstAdded_ = -1;
    Remember(document);
    // The seen text ends here, so the first later append past it sets firstAdded_.
    seenEnd_ = textLines_;
}

void ChangeMarks::Mark(qint64 first, qint64 last) {
    // Empty ranges add nothing, which Rewritten relies on when a part has no lines.
    if (last <= first) return;
    // Touching or overlapping runs merge. For example, if the last run ends at 10, Mark(10, 15)
    // extends it to 15 and adds 5 to marked_.
    if (!runs_.empty() && runs_.back().last >= first) {
        // Only ever called in line order: the new run joins the last one.
        const qint64 grown = std::max(runs_.back().last, last);
        marked_ += grown - runs_.back().last;
        runs_.back().last = grown;
        return;
    }
    runs_.push_back({first, last});
    marked_ += last - first;
}

void ChangeMarks::Recount() {
    marked_ = 0;
    for (const LineRun& run : runs_) marked_ += run.last - run.first;
}

void ChangeMarks::Appended(const TextDocument& document) {
    const qint64 oldLast = lineCount_ - 1;
    const qint64 textLines = document.TextLineCount();
    const qint64 lastBytes = document.LineByteEnd(oldLast) - document.LineByteStart(oldLast);
    // The old last line was open: an append may have extended it, never changed what it held.
    const qint64 from = lastBytes != lastLineBytes_ ? oldLast : oldLast + 1;
    // Only the first append since the user looked sets it, at the old end of the seen text.
    if (firstAdded_ < 0 && textLines > seenEnd_) firstAdded_ = seenEnd_;
    Mark(from, textLines);
    Remember(document);
}

void ChangeMarks::Replaced(const TextDocument& before, const TextDocument& after) {
    Rewritten(CompareRewrite(before, after), after);
}

void ChangeMarks::Rewritten(const RewriteMap& map, const TextDocument& after) {
    const qint64 oldLines = map.oldLines;
    const qint64 newLines = map.newLines;
    const qint64 head = map.head;
    const qint64 tail = map.tail;
    const qint64 newMiddle = map.NewMiddle();
    // Old marks follow their lines: the head stays, the middle moves where the diff keeps it,
    // the tail shifts by the change in length.
    const std::vector<LineRun> old = std::move(runs_);
    runs_.clear();
    const auto wasMarked = [&](qint64 line) {
        const auto it = std::upper_bound(old.begin(), old.end(), line,
                                         [](qint64 value, const LineRun& run) { return value < run.first; });
        return it != old.begin() && line < std::prev(it)->last;
    };
    // Head lines keep their marks, clipped at head. Runs starting at or past head give empty
    // ranges.
    for (const LineRun& run : old) Mark(run.first, std::min(run.last, head));
    qint64 next = head;  // the first new middle line not placed yet
    for (const auto& [oldLine, newLine] : map.middle) {
        Mark(next, head + newLine);  // lines the diff does not keep are new or changed
        if (wasMarked(head + oldLine)) Mark(head + newLine, head + newLine + 1);
        next = head + newLine + 1;
    }
    Mark(next, head + newMiddle);
    const qint64 shift = newLines - oldLines;
    for (const LineRun& run : old) {
        // Tail lines start at oldLines - tail and shift by the change in length.
        const qint64 first = std::max(run.first, oldLines - tail);
        if (first < run.last) Mark(first + shift, std::min(run.last, oldLines) + shift);
    }
    // Mark added onto the old count, so it is recomputed from the new runs.
    Recount();

    if (firstAdded_ >= 0) {
        // A first added line in the tail shifts with it, one in the middle moves to the start of
        // the middle, one in the head stays, and one past the new end is dropped.
        if (firstAdded_ >= oldLines - tail) {
            firstAdded_ += shift;
        } else if (firstAdded_ >= head) {
            firstAdded_ = head;
        }
        if (firstAdded_ >= newLines) firstAdded_ = -1;
    }
    // Earlier deletions move with the lines around them; those of this rewrite join them.
    std::vector<qint64> places = map.Deletions();
    for (const qint64 place : deletions_) places.push_back(map.NewPlace(place));
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    deletions_ = std::move(places);
    // The seen end moves the same way: with the tail, or to at most head, clamped to [0,
    // newLines].
    seenEnd_ =
        std::clamp<qint64>(seenEnd_ >= oldLines - tail ? seenEnd_ + shift : std::min(seenEnd_, head), 0, newLines);
    Remember(after);
}

void ChangeMarks::Loaded(LoadKind kind, const TextDocument* before, const TextDocument& after) {
    switch (kind) {
    // Unchanged, missing and failed loads leave the marks as they are.
    case LoadKind::Unchanged:
    case LoadKind::Missing:
    case LoadKind::Failed: return;
    case LoadKind::Appended: Appended(after); return;
    case LoadKind::Replaced:
        if (before != nullptr) {
            Replaced(*before, after);
        } else {
            Reset(after);
        }
        return;
    }
}

bool ChangeMarks::IsMarked(qint64 line) const {
    // The first run starting after line is found, so only the run before it can hold line.
    const auto it = std::upper_bound(runs_.begin(), runs_.end(), line,
                                     [](qint64 value, const LineRun& run) { return value < run.first; });
    return it != runs_.begin() && line < std::prev(it)->last;
}

qint64 ChangeMarks::NextRun(qint64 line) const {
    const auto it = std::upper_bound(runs_.begin(), runs_.end(), line,
                                     [](qint64 value, const LineRun& run) { return value < run.first; });
    return it == runs_.end() ? -1 : it->first;
}

qint64 ChangeMarks::PreviousRun(qint64 line) const {
    const auto it = std::lower_bound(runs_.begin(), runs_.end(), line,
                                     [](const LineRun& run, qint64 value) { return run.first < value; });
    return it == runs_.begin() ? -1 : std::prev(it)->first;
}
