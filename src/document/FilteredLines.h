#pragma once

#include "LineSource.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Some lines of another source (the lines of a document that match a query), as a source of their
// own: row k is the k-th selected line, in line order. Its offsets join the selected lines' texts
// with breaks counted as two; its long lines and revision are its own.
//
// The line numbers are held compactly: rows in blocks of 64, each block its first line, its
// first row's offset and where its other lines are in a stream of varints of the gaps between
// them. A selection of one line in five costs about 1.4 bytes a row; nothing is held per row of
// the base but what the base itself holds (a row's characters are the base's).
//
// Rows are added at the end (as a search finds them) and dropped from the end (when the line
// they show grew); a new text starts again from no rows. One thread, the base's reading thread.
class FilteredLines final : public LineSource {
public:
    // No rows over no base.
    FilteredLines();
    ~FilteredLines() override;

    // No rows over base (a new text, or the same text with other rows to come). Costs freeing
    // the rows held.
    void Reset(std::shared_ptr<const LineSource> base);
    // The same lines over base, which holds at least the lines selected so far (the same text,
    // grown). O(1).
    void Rebase(std::shared_ptr<const LineSource> base);
    const std::shared_ptr<const LineSource>& Base() const { return base_; }

    // Adds line of the base after the last row; line must be past the last row's line, and
    // units its characters. Amortised O(1).
    void Append(LineNumber line, CharOffset units);
    // Drops the rows of line and the lines after it. O(lines per block).
    void DropFrom(LineNumber line);
    // The first row whose line is at or after line: the row that shows line, or where it would
    // be (LineCount() after the last). O(log rows).
    LineNumber RowOfLine(LineNumber line) const;
    // Bytes held for the rows (what is charged against the index's memory limit). O(1).
    qint64 MemoryBytes() const;
    // Gives back the room kept for more rows (when no more are coming for a while). Costs a copy
    // of what is held.
    void Compact();

    LineNumber LineCount() const override { return LineNumber(rows_); }
    LineNumber FileLine(LineNumber row) const override;
    ByteOffset LineByteStart(LineNumber row) const override;
    ByteOffset LineByteEnd(LineNumber row) const override;
    CharOffset LineUnits(LineNumber row) const override;
    CharOffset LineCharStart(LineNumber row) const override;
    CharOffset TextLength() const override;
    LineNumber LineOfOffset(CharOffset offset) const override;
    QString LineText(LineNumber row) const override;
    QString LineSlice(LineNumber row, CharOffset left, CharOffset right) const override;
    CharOffset MaxLineUnits() const override { return CharOffset(maxUnits_); }
    const std::vector<LongLine>& LongLines() const override;
    quint64 Revision() const override { return revision_; }
    // The base's document (an empty one with no base).
    const std::shared_ptr<const TextDocument>& Document() const override;
    std::shared_ptr<const LineSource> RowsCopy() const override;

    static constexpr qint64 kRowsPerBlock = 64;

private:
    struct Block {
        qint64 firstLine = 0;
        qint64 charStart = 0;
        qint64 stream = 0;
    };
    // The lines and characters of block's rows, decoded once for a run of reads in it; the
    // characters (a read of the base for each row) only when asked for.
    struct Decoded {
        qint64 block = -1;
        qint64 rows = 0;
        bool unitsKnown = false;
        std::array<qint64, kRowsPerBlock> lines{};
        std::array<qint64, kRowsPerBlock> units{};
    };
    const Decoded& Decode(qint64 block) const;
    const Decoded& DecodeUnits(qint64 block) const;
    void Changed();

    std::shared_ptr<const LineSource> base_;
    std::vector<Block> blocks_;
    std::vector<std::uint8_t> stream_;
    qint64 rows_ = 0;
    qint64 lastLine_ = -1;
    qint64 totalUnits_ = 0;
    qint64 maxUnits_ = 0;
    quint64 revision_ = 0;
    mutable Decoded decoded_;
    mutable std::vector<LongLine> longLines_;
    mutable quint64 longLinesRevision_ = ~quint64(0);
};
