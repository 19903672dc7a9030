#pragma once

#include "FilteredLines.h"

#include <vector>

// A filter's rows with the lines the user marked added among them, as one source: row k is the
// k-th of the matched and the marked lines, in line order, a line both matched and marked shown
// once. What a filter's pane shows while marks are to be read together with the matches.
//
// Only the marks that are not rows of the matches are held (a few words each), so the matches'
// millions of rows are read through, never copied; with no marks every call passes straight to
// the matches. Reading belongs to the matches' thread.
class MarksAndMatches final : public LineSource {
public:
    // The rows of no matches and no marks.
    MarksAndMatches();
    ~MarksAndMatches() override;

    // Shows the rows of matches (kept alive and current by the caller; null: none) with the lines
    // of marks (ascending) that lie in [0, upTo) of the matches' base added. upTo is how far the
    // matches are known (the lines searched so far): a mark past it waits until the search has
    // passed it, so the rows grow at the end as a search runs, and a mark past the base's end is
    // never shown. Call it again after each change to the matches or the marks, before the rows
    // are read. firstMatchRow is the first row of matches that changed since the last call
    // (matches' LineCount() when only the marks changed; 0 for other matches or another text).
    // Returns the first row of these rows that changed. O(marks log rows).
    qint64 Merge(const FilteredLines* matches, const std::vector<qint64>& marks, qint64 upTo, qint64 firstMatchRow);
    const FilteredLines* Matches() const { return matches_; }
    // The marked lines shown that are not rows of the matches.
    qint64 AddedCount() const { return qint64(added_.size()); }

    LineNumber LineCount() const override;
    LineNumber FileLine(LineNumber row) const override;
    ByteOffset LineByteStart(LineNumber row) const override;
    ByteOffset LineByteEnd(LineNumber row) const override;
    CharOffset LineUnits(LineNumber row) const override;
    CharOffset LineCharStart(LineNumber row) const override;
    CharOffset TextLength() const override;
    LineNumber LineOfOffset(CharOffset offset) const override;
    QString LineText(LineNumber row) const override;
    QString LineSlice(LineNumber row, CharOffset left, CharOffset right) const override;
    CharOffset MaxLineUnits() const override;
    const std::vector<LongLine>& LongLines() const override;
    quint64 Revision() const override;
    // The first row whose line is at or after line (LineCount() after the last), as
    // FilteredLines::RowOfLine. O(log rows).
    LineNumber RowOfLine(LineNumber line) const;
    // The matches' document.
    const std::shared_ptr<const TextDocument>& Document() const override;
    // The marks added and a copy of the matches' rows (FilteredLines::RowsCopy).
    std::shared_ptr<const LineSource> RowsCopy() const override;

private:
    // A marked line that no row of the matches shows: where it goes among them (the first
    // match row after it), its characters and those of the added lines before it, and where it
    // starts in these rows' offsets.
    struct Added {
        qint64 line = 0;
        qint64 units = 0;
        qint64 matchRow = 0;
        qint64 unitsBefore = 0;
        qint64 charStart = 0;
    };
    // Where row is: an added line's index (added true), or the match row and the added lines
    // before it.
    struct Place {
        bool added = false;
        qint64 index = 0;
        qint64 matchRow = 0;
    };
    Place Locate(qint64 row) const;
    // Where match row m starts in the matches' offsets; past the last row, where one more
    // would.
    qint64 MatchStart(qint64 m) const;
    qint64 MatchRows() const;
    // The added lines' characters before added index j.
    qint64 AddedUnitsBefore(size_t j) const;

    const FilteredLines* matches_ = nullptr;
    // What matches_ points to in a RowsCopy, which has no caller to keep its matches alive.
    std::shared_ptr<const LineSource> ownedMatches_;
    std::vector<Added> added_;
    qint64 addedMaxUnits_ = 0;
    quint64 revision_ = 0;
    mutable std::vector<LongLine> longLines_;
    mutable quint64 longLinesRevision_ = ~quint64(0);
};
