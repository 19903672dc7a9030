/*
 * Shows a filter's matched rows with marked lines interleaved as one LineSource. Merge builds the
 * Added records, one per mark the matches do not already show, each with the match row it precedes
 * and its character offset; it must run after each change to matches or marks before the rows are
 * read. Every other query maps a combined row through Locate to either an added record or a match
 * row, counting each line break as two units so offsets agree with the matches' own. Revision()
 * adds the own counter to the matches', and LongLines() caches its merged list on that sum.
 */
#include "MarksAndMatches.h"

#include <algorithm>

MarksAndMatches::MarksAndMatches() = default;
MarksAndMatches::~MarksAndMatches() = default;

qint64 MarksAndMatches::Merge(const FilteredLines* matches, const std::vector<qint64>& marks, qint64 upTo,
                              qint64 firstMatchRow) {
    if (matches != matches_) {
        // Another source of rows: its revisions say nothing against the last one's.
        revision_ += (matches_ ? matches_->Revision() : 0) + 1;
        matches_ = matches;
        firstMatchRow = 0;
    }
    std::vector<Added> added;
    const LineSource* base = matches_ ? matches_->Base().get() : nullptr;
    if (base != nullptr && !marks.empty()) {
        // Marks are ascending, so the first at or past end stops the loop; a mark is placed only
        // once the search has passed it.
        const qint64 end = std::min(upTo, base->LineCount().get());
        const qint64 rows = matches_->LineCount().get();
        qint64 units = 0;
        for (const qint64 line : marks) {
            if (line < 0) continue;
            if (line >= end) break;
            const qint64 row = matches_->RowOfLine(LineNumber(line)).get();
            // RowOfLine gives the first match row at or after line; when that row is the line
            // itself, the matches already show it and it is not added.
            if (row < rows && matches_->FileLine(LineNumber(row)).get() == line) continue;
            const qint64 lineUnits = base->LineUnits(LineNumber(line)).get();
            const qint64 j = qint64(added.size());
            // charStart counts the match rows before row with their breaks, the added lines before
            // this one, and a two-unit break for each of those. Example: match rows of 3 and 4
            // units and a mark before row 1 give MatchStart(1) = 5, so the mark starts at 5.
            added.push_back({line, lineUnits, row, units, MatchStart(row) + units + 2 * j});
            units += lineUnits;
        }
    }

    // The rows before the first line that may differ stand: the matches' rows before
    // firstMatchRow, and the added lines before the first one that differs.
    const qint64 rows = MatchRows();
    const qint64 knownRows = std::min(firstMatchRow, rows);
    qint64 changedLine = knownRows == 0 ? 0 : matches_->FileLine(LineNumber(knownRows - 1)).get() + 1;
    // Length of the common prefix of old and new added lines; past it, a different line or unit
    // count moves changedLine back.
    size_t d = 0;
    while (d < added.size() && d < added_.size() && added[d].line == added_[d].line &&
           added[d].units == added_[d].units)
        ++d;
    if (d < added_.size()) changedLine = std::min(changedLine, added_[d].line);
    if (d < added.size()) changedLine = std::min(changedLine, added[d].line);
    const qint64 addedBefore =
        std::lower_bound(added.begin(), added.end(), changedLine, [](const Added& a, qint64 l) { return a.line < l; }) -
        added.begin();
    const qint64 firstChanged = (matches_ ? matches_->RowOfLine(LineNumber(changedLine)).get() : 0) + addedBefore;

    added_ = std::move(added);
    addedMaxUnits_ = 0;
    for (const Added& a : added_) addedMaxUnits_ = std::max(addedMaxUnits_, a.units);
    ++revision_;
    return firstChanged;
}

qint64 MarksAndMatches::MatchRows() const {
    return matches_ ? matches_->LineCount().get() : 0;
}

qint64 MarksAndMatches::MatchStart(qint64 m) const {
    if (m == 0) return 0;
    if (m < MatchRows()) return matches_->LineCharStart(LineNumber(m)).get();
    // Past the last row, one more row would start after the text and a two-unit break.
    return matches_->TextLength().get() + 2;
}

// O(1) from the previous record's running total; j may equal added_.size() to get all added units.
qint64 MarksAndMatches::AddedUnitsBefore(size_t j) const {
    if (j == 0) return 0;
    return added_[j - 1].unitsBefore + added_[j - 1].units;
}

MarksAndMatches::Place MarksAndMatches::Locate(qint64 row) const {
    // An added line's row is its match row plus the added lines before it, rising with each.
    size_t lo = 0;
    size_t hi = added_.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (added_[mid].matchRow + qint64(mid) < row)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < added_.size() && added_[lo].matchRow + qint64(lo) == row) return {true, qint64(lo), 0};
    // Otherwise lo added lines precede row, so its match row is row - lo. Example: added lines at
    // combined rows 1 and 3, row 2 gives lo 1 and match row 1.
    return {false, qint64(lo), row - qint64(lo)};
}

LineNumber MarksAndMatches::LineCount() const {
    return LineNumber(MatchRows() + qint64(added_.size()));
}

LineNumber MarksAndMatches::FileLine(LineNumber row) const {
    const Place place = Locate(row.get());
    if (place.added) return LineNumber(added_[size_t(place.index)].line);
    return matches_->FileLine(LineNumber(place.matchRow));
}

ByteOffset MarksAndMatches::LineByteStart(LineNumber row) const {
    return matches_->Base()->LineByteStart(FileLine(row));
}

ByteOffset MarksAndMatches::LineByteEnd(LineNumber row) const {
    return matches_->Base()->LineByteEnd(FileLine(row));
}

CharOffset MarksAndMatches::LineUnits(LineNumber row) const {
    const Place place = Locate(row.get());
    if (place.added) return CharOffset(added_[size_t(place.index)].units);
    return matches_->LineUnits(LineNumber(place.matchRow));
}

CharOffset MarksAndMatches::LineCharStart(LineNumber row) const {
    const Place place = Locate(row.get());
    if (place.added) return CharOffset(added_[size_t(place.index)].charStart);
    // A match row is pushed on by the units and breaks of the index added lines placed before it.
    return CharOffset(MatchStart(place.matchRow) + AddedUnitsBefore(size_t(place.index)) + 2 * place.index);
}

CharOffset MarksAndMatches::TextLength() const {
    const qint64 rows = LineCount().get();
    if (rows == 0) return CharOffset(0);
    const qint64 matchRows = MatchRows();
    // The matches' units without their breaks, so breaks can be counted again over all combined
    // rows.
    const qint64 matchUnits = matchRows == 0 ? 0 : matches_->TextLength().get() - 2 * (matchRows - 1);
    return CharOffset(matchUnits + AddedUnitsBefore(added_.size()) + 2 * (rows - 1));
}

LineNumber MarksAndMatches::LineOfOffset(CharOffset offset) const {
    if (added_.empty()) return matches_ ? matches_->LineOfOffset(offset) : LineNumber(0);
    // Clamped so an offset past either end falls in the first or last row.
    const qint64 at = std::clamp<qint64>(offset.get(), 0, TextLength().get());
    // The added lines that start at or before at.
    const size_t j = size_t(std::upper_bound(added_.begin(), added_.end(), at,
                                             [](qint64 value, const Added& a) { return value < a.charStart; }) -
                            added_.begin());
    if (j > 0) {
        const Added& a = added_[j - 1];
        // Its text and its break, or the last row's end.
        if (at < a.charStart + a.units + 2 || a.matchRow == MatchRows()) return LineNumber(a.matchRow + qint64(j) - 1);
    }
    // Among the match rows between added lines j - 1 and j: the offset as the matches count it.
    const qint64 inMatches = at - AddedUnitsBefore(j) - 2 * qint64(j);
    // The match row found is pushed down by the j added lines before it.
    return LineNumber(matches_->LineOfOffset(CharOffset(inMatches)).get() + qint64(j));
}

QString MarksAndMatches::LineText(LineNumber row) const {
    return matches_->Base()->LineSlice(FileLine(row), CharOffset(0), LineUnits(row));
}

QString MarksAndMatches::LineSlice(LineNumber row, CharOffset left, CharOffset right) const {
    return matches_->Base()->LineSlice(FileLine(row), left, std::min(right, LineUnits(row)));
}

CharOffset MarksAndMatches::MaxLineUnits() const {
    const qint64 matched = matches_ ? matches_->MaxLineUnits().get() : 0;
    return CharOffset(std::max(matched, addedMaxUnits_));
}

const std::vector<LongLine>& MarksAndMatches::LongLines() const {
    const quint64 revision = Revision();
    // Rebuilt only when Revision() changes, since a Merge or growth of the matches may move rows.
    if (longLinesRevision_ == revision) return longLines_;
    longLines_.clear();
    if (matches_) {
        const std::vector<LongLine>& matched = matches_->LongLines();
        if (added_.empty()) {
            longLines_ = matched;
        } else {
            const std::vector<LongLine>& baseLong = matches_->Base()->LongLines();
            qint64 extra = 0;
            size_t j = 0;
            auto addUpTo = [&](qint64 matchRow) {
                // The added lines before matchRow, those that are long in the base.
                for (; j < added_.size() && added_[j].matchRow <= matchRow; ++j) {
                    const auto at = std::lower_bound(baseLong.begin(), baseLong.end(), added_[j].line,
                                                     [](const LongLine& l, qint64 line) { return l.line < line; });
                    if (at == baseLong.end() || at->line != added_[j].line) continue;
                    // An added line is long when its base line is; its row counts the j added
                    // lines before it, and extra carries the sum of the long rows' extras so far.
                    longLines_.push_back({added_[j].matchRow + qint64(j), extra, at->extra});
                    extra += at->extra;
                }
            };
            for (const LongLine& longLine : matched) {
                addUpTo(longLine.line);
                // Added lines whose matchRow is at or before this row come first, so it sits j
                // rows lower.
                longLines_.push_back({longLine.line + qint64(j), extra, longLine.extra});
                extra += longLine.extra;
            }
            // Then the added lines after the last match row.
            addUpTo(MatchRows());
        }
    }
    longLinesRevision_ = revision;
    return longLines_;
}

quint64 MarksAndMatches::Revision() const {
    return revision_ + (matches_ ? matches_->Revision() : 0);
}

const std::shared_ptr<const TextDocument>& MarksAndMatches::Document() const {
    // Without matches, the document the base class gives.
    return matches_ ? matches_->Document() : LineSource::Document();
}

std::shared_ptr<const LineSource> MarksAndMatches::RowsCopy() const {
    // With no marks, the matches' copy stands for these rows.
    if (added_.empty()) return matches_ ? matches_->RowsCopy() : nullptr;
    auto copy = std::make_shared<MarksAndMatches>();
    copy->added_ = added_;
    if (matches_) {
        copy->ownedMatches_ = matches_->RowsCopy();
        // Points at the owned copy, so the copy's reads need no caller to keep the matches alive.
        copy->matches_ = dynamic_cast<const FilteredLines*>(copy->ownedMatches_.get());
    }
    return copy;
}

LineNumber MarksAndMatches::RowOfLine(LineNumber line) const {
    // Rows before line are the matches' rows before it plus the added lines with a smaller line.
    const qint64 matchRows = matches_ ? matches_->RowOfLine(line).get() : 0;
    const auto addedBefore = std::lower_bound(added_.begin(), added_.end(), line.get(),
                                              [](const Added& a, qint64 wanted) { return a.line < wanted; });
    return LineNumber(matchRows + qint64(addedBefore - added_.begin()));
}
