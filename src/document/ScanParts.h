#pragma once

// The parts the line scanners share: the bookkeeping of lines that every encoding's scanner
// drives, and the scanners themselves, for LineScanner's dispatch and its scans of chunks on
// their own. Not for use outside the scanners.

#include "LineScanner.h"

#include <algorithm>
#include <cstring>

namespace ScanParts {

// The bookkeeping every encoding shares: counting code units of the open line and closing it at
// each line break. Positions given to it are relative to the window, which starts at base.
class LineBuilder {
public:
    // data holds the bytes from base on, end of them in this window.
    LineBuilder(ScanState& state, LineSink& sink, qint64 base, const unsigned char* data, qint64 end)
        : state_(state),
          sink_(sink),
          base_(base),
          data_(reinterpret_cast<const char*>(data)),
          units_(state.openLineUnits),
          end_(end) {
        if (state_.ansi != kAnsiAsText) nextEsc_ = FindEsc(0);
    }

    // A CR or LF code unit of width bytes at window position q; joinsCr when it is an LF right
    // after a CR, which then ends the same line. hash, when given, is the closed line's hash,
    // found by a scan of its bytes elsewhere. False when the index is full.
    bool Break(qint64 q, int width, bool joinsCr, const quint32* hash = nullptr) {
        const qint64 start = base_ + q + width;
        if (state_.ansi != kAnsiAsText) {
            units_ -= Hidden(q);
            state_.grammar.Reset();
            fed_ = q + width;
        }
        if (joinsCr) {
            // The CR closed the line already; its break grows by the LF.
            sink_.tail->lines[size_t(sink_.tail->count - 1)].breakBytes += width;
            state_.openLineStart = start;
            return true;
        }
        const qint64 closed = state_.lineCount - 1;
        if (units_ > state_.maxLineUnits) state_.maxLineUnits = units_;
        if (units_ > TextPieceUnits) {
            const qint64 extra = (units_ + TextPieceUnits - 1) / TextPieceUnits - 1;
            sink_.longLines.push_back({closed, state_.extraPieces, extra});
            state_.extraPieces += extra;
        }
        const LineRecord record{base_ + q - state_.openLineStart, units_, width};
        if (!sink_.index->Append(*sink_.tail, record)) return false;
        if (sink_.hasher != nullptr) {
            if (hash != nullptr) {
                sink_.hasher->Put(closed, *hash);
            } else {
                // A line begun in an earlier window has its first bytes in the hasher already.
                const qint64 from = std::max<qint64>(state_.openLineStart - base_, 0);
                sink_.hasher->Close(closed, data_ + from, q - from);
            }
        }
        const qint64 charStart = state_.openLineCharStart + units_ + 2;
        ++state_.lineCount;
        state_.openLineStart = start;
        state_.openLineCharStart = charStart;
        units_ = 0;
        return true;
    }

    void Add(qint64 units) { units_ += units; }

    // Closes the lines of a run found elsewhere, the open line being its first (begun, no units
    // counted yet). False when the index is full.
    bool TakeRun(const ChunkScan& chunk) {
        const EncodedLines& run = chunk.run;
        if (run.count == 0) return true;
        const qint64 first = state_.lineCount - 1;
        if (!sink_.index->AppendRun(*sink_.tail, run)) return false;
        if (sink_.hasher != nullptr) {
            // Without the run's hashes (the store was full when it was scanned) none follow.
            if (qint64(chunk.runHashes.size()) == run.count) {
                sink_.hasher->PutRun(first, chunk.runHashes.data(), run.count);
            } else {
                sink_.hasher->Stop();
            }
        }
        state_.maxLineUnits = std::max(state_.maxLineUnits, chunk.runMaxUnits);
        for (const LongLine& line : chunk.runLongLines) {
            sink_.longLines.push_back({first + line.line, state_.extraPieces, line.extra});
            state_.extraPieces += line.extra;
        }
        state_.lineCount += run.count;
        state_.openLineStart += run.byteAt[size_t(run.count)];
        state_.openLineCharStart += run.charAt[size_t(run.count)];
        units_ = 0;
        return true;
    }

    // Records where the scan stopped (a window position).
    void Finish(qint64 position) {
        if (state_.ansi != kAnsiAsText) {
            units_ -= Hidden(position);
            fed_ = position;
        }
        if (sink_.hasher != nullptr) {
            const qint64 from = std::max<qint64>(state_.openLineStart - base_, 0);
            if (position > from) sink_.hasher->Continue(data_ + from, position - from);
        }
        state_.position = base_ + position;
        state_.openLineUnits = units_;
    }

private:
    ScanState& state_;
    LineSink& sink_;
    // The first window position at or after from that holds an ESC code unit, or end_.
    qint64 FindEsc(qint64 from) const {
        if (state_.ansi == kAnsiInBytes) {
            const void* at = from < end_ ? std::memchr(data_ + from, 0x1B, size_t(end_ - from)) : nullptr;
            return at == nullptr ? end_ : static_cast<const char*>(at) - data_;
        }
        for (qint64 q = from; q + 1 < end_; q += 2)
            if (UnitAt(q) == 0x1B) return q;
        return end_;
    }
    unsigned UnitAt(qint64 q) const {
        const auto* d = reinterpret_cast<const unsigned char*>(data_);
        if (state_.ansi == kAnsiInBytes) return d[q];
        return state_.ansi == kAnsiInUtf16LE ? unsigned(d[q] | d[q + 1] << 8) : unsigned(d[q] << 8 | d[q + 1]);
    }
    // The code units that escape sequences hide in window positions [fed_, to) of the open
    // line, fed to its grammar. Nothing but a compare when no sequence is open and no ESC lies
    // before to.
    qint64 Hidden(qint64 to) {
        if (!state_.grammar.Open() && nextEsc_ >= to) return 0;
        const qint64 step = state_.ansi == kAnsiInBytes ? 1 : 2;
        qint64 hidden = 0;
        qint64 q = state_.grammar.Open() ? fed_ : std::max(fed_, nextEsc_);
        while (q < to) {
            if (!state_.grammar.Open() && q < nextEsc_) {
                q = std::min(to, nextEsc_);
                continue;
            }
            if (state_.grammar.Feed(UnitAt(q)) != AnsiGrammar::Unit::Shown) ++hidden;
            q += step;
            if (q > nextEsc_) nextEsc_ = FindEsc(q);
        }
        return hidden;
    }

    qint64 base_;
    const char* data_;
    qint64 units_;
    qint64 end_;
    qint64 fed_ = 0;
    qint64 nextEsc_ = 0;
};

// What a scanner drives instead of a LineBuilder when it scans a chunk on its own: the breaks go
// into scan's list (at their place in the chunk, offset bytes past data), each with the hash of
// the line it closes when hash says so; the scan starts at a line's start.
class BreakRecorder {
public:
    BreakRecorder(ChunkScan& scan, const unsigned char* data, qint64 offset, qint64 maxBreaks, bool hash)
        : scan_(scan),
          data_(reinterpret_cast<const char*>(data)),
          offset_(offset),
          maxBreaks_(maxBreaks),
          hash_(hash) {}

    // False when the chunk holds more breaks than it may.
    bool Break(qint64 q, int width, bool joinsCr) {
        if (count_ >= maxBreaks_) return false;
        if (count_ >= qint64(scan_.breaks.size())) {
            const size_t room = size_t(std::min(std::max<qint64>(2 * qint64(scan_.breaks.size()), 4096), maxBreaks_));
            scan_.breaks.resize(room);
        }
        scan_.breaks[size_t(count_)] = {quint32(offset_ + q) | (joinsCr ? ChunkBreak::kJoinsCr : 0), quint32(units_)};
        if (hash_ && scan_.hashes.size() < scan_.breaks.size()) scan_.hashes.resize(scan_.breaks.size());
        if (hash_ && !joinsCr) scan_.hashes[size_t(count_)] = LineHashOf(data_ + lineStart_, q - lineStart_);
        lineStart_ = q + width;
        units_ = 0;
        ++count_;
        return true;
    }

    void Add(qint64 units) { units_ += units; }

    void Finish(qint64 position) {
        scan_.breakCount = count_;
        scan_.unitsAfter = units_;
        stopped_ = position;
    }

    // Where the scan stopped (a position past data).
    qint64 Stopped() const { return stopped_; }

private:
    ChunkScan& scan_;
    const char* data_;
    qint64 offset_;
    qint64 maxBreaks_;
    bool hash_;
    qint64 count_ = 0;
    qint64 units_ = 0;
    qint64 lineStart_ = 0;
    qint64 stopped_ = 0;
};

inline bool IsBreakByte(unsigned char b) {
    return b == '\n' || b == '\r';
}

// UTF-16 code units of one byte of valid UTF-8 counted on its own: every byte that starts a
// character gives one, a four-byte lead one more (its surrogate pair); continuation bytes none.
inline int Utf8ByteUnits(unsigned char b) {
    return ((b & 0xC0) != 0x80 ? 1 : 0) + (b >= 0xF0 ? 1 : 0);
}

// The scanners. Each scans [d, d + end) from a character boundary, prevCr telling whether the
// code unit before d is a CR, drives lines with what it finds and finishes it where it stopped:
// at end, or before a character whose last bytes are not at hand.

// Strict UTF-8, vectorised (Utf8Scanner.cpp); NotUtf8 on the first invalid sequence.
ScanOutcome ScanUtf8Strict(const unsigned char* d, qint64 end, ScanState& state, LineSink& sink, bool prevCr);
// Whether this processor runs the vector UTF-8 scan.
bool HasVectorUtf8();

// The other encodings (LegacyScanners.cpp), for a LineBuilder or a BreakRecorder.
template <typename Lines>
ScanOutcome ScanUtf8Lenient(const unsigned char* d, qint64 end, Lines& lines, bool prevCr);
template <typename Lines>
ScanOutcome ScanCp932(const unsigned char* d, qint64 end, Lines& lines, bool prevCr);
template <typename Lines>
ScanOutcome ScanEucJp(const unsigned char* d, qint64 end, Lines& lines, bool prevCr);
template <typename Lines>
ScanOutcome ScanUtf16(const unsigned char* d, qint64 end, Lines& lines, bool prevCr, bool bigEndian);
// ISO-2022-JP carries its designated set in state.
ScanOutcome ScanIso2022(const unsigned char* d, qint64 end, ScanState& state, LineSink& sink, bool prevCr);

}  // namespace ScanParts
