/*
 * Keeps an ordered selection of a base source's lines as rows, in blocks that store their first
 * line and offset outright and the other lines as varint gaps. Append and DropFrom change rows
 * only at the end, and each change bumps the revision that keys the long-line cache. Reads decode
 * one block into the single cached Decoded, asking the base for characters only when units or
 * offsets are needed. Bytes and text come from the base through FileLine.
 */
#include "FilteredLines.h"

#include "TextDocument.h"

#include <algorithm>

namespace {

// Seven bits a byte, lowest first, with the high bit set on every byte but the last: 300 becomes
// AC 02.
void PutVarint(std::vector<std::uint8_t>* stream, quint64 value) {
    while (value >= 0x80) {
        stream->push_back(std::uint8_t(value | 0x80));
        value >>= 7;
    }
    stream->push_back(std::uint8_t(value));
}

quint64 GetVarint(const std::uint8_t** at) {
    quint64 value = 0;
    int shift = 0;
    for (;;) {
        // Reads as many bytes as the value took; callers stop at the number of varints the block
        // holds.
        const std::uint8_t b = *(*at)++;
        value |= quint64(b & 0x7F) << shift;
        if (b < 0x80) return value;
        shift += 7;
    }
}

}  // namespace

FilteredLines::FilteredLines() = default;
FilteredLines::~FilteredLines() = default;

void FilteredLines::Changed() {
    ++revision_;
}

void FilteredLines::Reset(std::shared_ptr<const LineSource> base) {
    base_ = std::move(base);
    // Swapping with empty vectors frees their capacity, which clear() would keep.
    std::vector<Block>().swap(blocks_);
    std::vector<std::uint8_t>().swap(stream_);
    rows_ = 0;
    lastLine_ = -1;
    totalUnits_ = 0;
    maxUnits_ = 0;
    decoded_.block = -1;
    Changed();
}

void FilteredLines::Rebase(std::shared_ptr<const LineSource> base) {
    base_ = std::move(base);
    // Units cached from the old base are dropped with the decoded block.
    decoded_.block = -1;
    Changed();
}

void FilteredLines::Append(LineNumber line, CharOffset units) {
    if (rows_ % kRowsPerBlock == 0) {
        blocks_.push_back({line.get(), totalUnits_ + 2 * rows_, qint64(stream_.size())});
    } else {
        PutVarint(&stream_, quint64(line.get() - lastLine_ - 1));
    }
    // A cached last block would now lack this row.
    if (decoded_.block == qint64(blocks_.size()) - 1) decoded_.block = -1;
    ++rows_;
    lastLine_ = line.get();
    totalUnits_ += units.get();
    maxUnits_ = std::max(maxUnits_, units.get());
    Changed();
}

void FilteredLines::DropFrom(LineNumber line) {
    const qint64 row = RowOfLine(line).get();
    if (row >= rows_) return;
    const qint64 block = row / kRowsPerBlock;
    const Decoded& d = DecodeUnits(block);
    // The rows before row keep their characters: their lines are before line, which alone the
    // base may have changed.
    qint64 units = blocks_[size_t(block)].charStart - 2 * block * kRowsPerBlock;
    for (qint64 k = 0; k < row - block * kRowsPerBlock; ++k) units += d.units[size_t(k)];
    // Dropping a block's first row drops the block; the stream ends where that block's began.
    if (row % kRowsPerBlock == 0) {
        stream_.resize(size_t(blocks_[size_t(block)].stream));
        blocks_.resize(size_t(block));
    } else {
        // Walk the block's varints to the end of row - 1's.
        const std::uint8_t* at = stream_.data() + blocks_[size_t(block)].stream;
        for (qint64 k = block * kRowsPerBlock + 1; k < row; ++k) GetVarint(&at);
        stream_.resize(size_t(at - stream_.data()));
        blocks_.resize(size_t(block + 1));
    }
    const qint64 kept = row - block * kRowsPerBlock;
    qint64 last = kept > 0 ? d.lines[size_t(kept - 1)] : -1;
    rows_ = row;
    // With no row kept in this block, the previous block is full, so its last row holds the new
    // last line.
    if (kept == 0 && block > 0) last = Decode(block - 1).lines[kRowsPerBlock - 1];
    lastLine_ = last;
    totalUnits_ = units;
    decoded_.block = -1;
    Changed();
}

const FilteredLines::Decoded& FilteredLines::Decode(qint64 block) const {
    if (decoded_.block == block) return decoded_;
    const Block& b = blocks_[size_t(block)];
    // Every block but the last is full.
    decoded_.rows = std::min(kRowsPerBlock, rows_ - block * kRowsPerBlock);
    decoded_.unitsKnown = false;
    const std::uint8_t* at = stream_.data() + b.stream;
    qint64 line = b.firstLine;
    for (qint64 k = 0; k < decoded_.rows; ++k) {
        if (k > 0) line += qint64(GetVarint(&at)) + 1;
        decoded_.lines[size_t(k)] = line;
    }
    decoded_.block = block;
    return decoded_;
}

const FilteredLines::Decoded& FilteredLines::DecodeUnits(qint64 block) const {
    Decode(block);
    if (!decoded_.unitsKnown) {
        for (qint64 k = 0; k < decoded_.rows; ++k)
            decoded_.units[size_t(k)] = base_->LineUnits(LineNumber(decoded_.lines[size_t(k)])).get();
        decoded_.unitsKnown = true;
    }
    return decoded_;
}

void FilteredLines::Compact() {
    blocks_.shrink_to_fit();
    stream_.shrink_to_fit();
}

LineNumber FilteredLines::RowOfLine(LineNumber line) const {
    if (rows_ == 0 || line.get() > lastLine_) return LineNumber(rows_);
    // The block before the first one starting past line holds line or the place after it;
    // lower_bound then gives the first row at or past line, which past the block's lines is the
    // next block's first row.
    auto after = std::upper_bound(blocks_.begin(), blocks_.end(), line.get(),
                                  [](qint64 value, const Block& b) { return value < b.firstLine; });
    if (after == blocks_.begin()) return LineNumber(0);
    const qint64 block = (after - blocks_.begin()) - 1;
    const Decoded& d = Decode(block);
    const qint64 k = std::lower_bound(d.lines.begin(), d.lines.begin() + d.rows, line.get()) - d.lines.begin();
    return LineNumber(block * kRowsPerBlock + k);
}

qint64 FilteredLines::MemoryBytes() const {
    // Capacities, not sizes, so room reserved by growth is charged until Compact.
    return qint64(sizeof(*this)) + qint64(blocks_.capacity() * sizeof(Block)) + qint64(stream_.capacity()) +
           qint64(longLines_.capacity() * sizeof(LongLine));
}

LineNumber FilteredLines::FileLine(LineNumber row) const {
    const qint64 r = row.get();
    return LineNumber(Decode(r / kRowsPerBlock).lines[size_t(r % kRowsPerBlock)]);
}

ByteOffset FilteredLines::LineByteStart(LineNumber row) const {
    return base_->LineByteStart(FileLine(row));
}

ByteOffset FilteredLines::LineByteEnd(LineNumber row) const {
    return base_->LineByteEnd(FileLine(row));
}

CharOffset FilteredLines::LineUnits(LineNumber row) const {
    const qint64 r = row.get();
    return CharOffset(DecodeUnits(r / kRowsPerBlock).units[size_t(r % kRowsPerBlock)]);
}

CharOffset FilteredLines::LineCharStart(LineNumber row) const {
    const qint64 r = row.get();
    const qint64 block = r / kRowsPerBlock;
    const Decoded& d = DecodeUnits(block);
    qint64 offset = blocks_[size_t(block)].charStart;
    // Each earlier row adds its units and two for its break.
    for (qint64 k = 0; k < r % kRowsPerBlock; ++k) offset += d.units[size_t(k)] + 2;
    return CharOffset(offset);
}

CharOffset FilteredLines::TextLength() const {
    // Breaks go only between rows: rows of 3 and 5 units give 3 + 5 + 2 = 10.
    return CharOffset(rows_ == 0 ? 0 : totalUnits_ + 2 * (rows_ - 1));
}

LineNumber FilteredLines::LineOfOffset(CharOffset offset) const {
    if (rows_ == 0) return LineNumber(0);
    const qint64 at = std::clamp<qint64>(offset.get(), 0, TextLength().get());
    auto after = std::upper_bound(blocks_.begin(), blocks_.end(), at,
                                  [](qint64 value, const Block& b) { return value < b.charStart; });
    // Block 0 starts at offset 0 and at is at least 0, so block is never -1.
    const qint64 block = (after - blocks_.begin()) - 1;
    const Decoded& d = DecodeUnits(block);
    qint64 start = blocks_[size_t(block)].charStart;
    // With units 3 and 5, offsets 0 to 4 fall in row 0, its break included, and 5 on in row 1; the
    // last row takes the rest.
    for (qint64 k = 0; k < d.rows - 1; ++k) {
        // The row's text and its break.
        if (at < start + d.units[size_t(k)] + 2) return LineNumber(block * kRowsPerBlock + k);
        start += d.units[size_t(k)] + 2;
    }
    return LineNumber(block * kRowsPerBlock + d.rows - 1);
}

QString FilteredLines::LineText(LineNumber row) const {
    return base_->LineSlice(FileLine(row), CharOffset(0), LineUnits(row));
}

QString FilteredLines::LineSlice(LineNumber row, CharOffset left, CharOffset right) const {
    return base_->LineSlice(FileLine(row), left, std::min(right, LineUnits(row)));
}

const std::vector<LongLine>& FilteredLines::LongLines() const {
    if (longLinesRevision_ == revision_) return longLines_;
    longLines_.clear();
    if (base_) {
        qint64 extra = 0;
        for (const LongLine& longLine : base_->LongLines()) {
            // The base's long lines are taken in line order, so the walk stops past the last
            // selected line.
            if (longLine.line > lastLine_) break;
            const qint64 row = RowOfLine(LineNumber(longLine.line)).get();
            // Unselected long lines are skipped; extra sums the extras of those kept before, in
            // row order.
            if (FileLine(LineNumber(row)).get() != longLine.line) continue;
            longLines_.push_back({row, extra, longLine.extra});
            extra += longLine.extra;
        }
    }
    longLinesRevision_ = revision_;
    return longLines_;
}

const std::shared_ptr<const TextDocument>& FilteredLines::Document() const {
    return base_ ? base_->Document() : LineSource::Document();
}

std::shared_ptr<const LineSource> FilteredLines::RowsCopy() const {
    auto copy = std::make_shared<FilteredLines>(*this);
    // The copy answers from its rows alone: nothing of the base is read off its thread.
    copy->base_.reset();
    copy->decoded_.block = -1;
    copy->longLines_.clear();
    // Differs from the copied revision unless that is ~0, so the copy's first LongLines call
    // rebuilds, and with no base it finds none.
    copy->longLinesRevision_ = ~quint64(0);
    return copy;
}
