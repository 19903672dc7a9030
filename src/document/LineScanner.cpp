#include "LineScanner.h"

#include "ScanParts.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

using namespace ScanParts;

namespace {

bool IsWide(DocumentEncoding encoding) {
    return encoding == DocumentEncoding::Utf16LE || encoding == DocumentEncoding::Utf16BE;
}

// The usual scan of [d, d + end) for the encodings whose chunks are scanned after their first
// line break.
template <typename Lines>
ScanOutcome ScanOther(DocumentEncoding encoding, const unsigned char* d, qint64 end, Lines& lines, bool prevCr) {
    switch (encoding) {
    case DocumentEncoding::Cp932: return ScanCp932(d, end, lines, prevCr);
    case DocumentEncoding::EucJp: return ScanEucJp(d, end, lines, prevCr);
    case DocumentEncoding::Utf16LE: return ScanUtf16(d, end, lines, prevCr, false);
    case DocumentEncoding::Utf16BE: return ScanUtf16(d, end, lines, prevCr, true);
    default: return ScanUtf8Lenient(d, end, lines, prevCr);
    }
}

// Closes the chunk's breaks into lines, each at its place in the chunk plus shift: those before
// its run one by one, then the run at once.
bool TakeBreaks(LineBuilder& lines, const ChunkScan& chunk, int width, qint64 shift) {
    const qint64 runFrom = chunk.runFrom;
    for (qint64 k = 0; k < runFrom; ++k) {
        const ChunkBreak& b = chunk.breaks[size_t(k)];
        lines.Add(b.units);
        const bool joins = (b.at & ChunkBreak::kJoinsCr) != 0;
        const quint32* hash = chunk.hashed && k >= chunk.hashFrom && !joins ? &chunk.hashes[size_t(k)] : nullptr;
        if (!lines.Break(shift + qint64(b.at & ~ChunkBreak::kJoinsCr), width, joins, hash)) return false;
    }
    return runFrom >= chunk.breakCount || lines.TakeRun(chunk);
}

// Encodes the lines that the chunk's breaks from the first one after lineStart close into its
// run (see ChunkScan::run), with the breaks' hashes when they were taken.
void BuildRun(ChunkScan& scan, int width, qint64 first, qint64 lineStart) {
    scan.run.Clear(width);
    scan.runLongLines.clear();
    scan.runMaxUnits = 0;
    // An LF that joins the CR before the run is the line before's.
    if (first < scan.breakCount && (scan.breaks[size_t(first)].at & ChunkBreak::kJoinsCr) != 0) {
        lineStart = qint64(scan.breaks[size_t(first)].at & ~ChunkBreak::kJoinsCr) + width;
        ++first;
    }
    scan.runFrom = first;
    scan.runHashes.clear();
    for (qint64 k = first; k < scan.breakCount; ++k) {
        const ChunkBreak& b = scan.breaks[size_t(k)];
        const qint64 at = qint64(b.at & ~ChunkBreak::kJoinsCr);
        const bool joined = k + 1 < scan.breakCount && (scan.breaks[size_t(k + 1)].at & ChunkBreak::kJoinsCr) != 0;
        const qint64 units = b.units;
        scan.run.Add({at - lineStart, units, joined ? 2 * width : width});
        if (scan.hashed) scan.runHashes.push_back(scan.hashes[size_t(k)]);
        if (units > TextPieceUnits) {
            const qint64 extra = (units + TextPieceUnits - 1) / TextPieceUnits - 1;
            scan.runLongLines.push_back({scan.run.count - 1, 0, extra});
        }
        scan.runMaxUnits = std::max(scan.runMaxUnits, units);
        lineStart = at + (joined ? 2 * width : width);
        if (joined) ++k;
    }
}

// Takes over what ScanUtf8Chunk found in the last chunk.size bytes of [d, d + end).
ScanOutcome ScanUtf8Scanned(const unsigned char* d, qint64 end, ScanState& state, LineSink& sink,
                            const ChunkScan& chunk) {
    if (!chunk.valid) return ScanOutcome::NotUtf8;
    LineBuilder lines(state, sink, state.position, d, end);
    // An unfinished character carried over from before the chunk: its lead counts, the rest of
    // its bytes (some in the chunk) count nothing.
    const qint64 carried = end - chunk.size;
    for (qint64 k = 0; k < carried; ++k) lines.Add(Utf8ByteUnits(d[k]));
    if (!TakeBreaks(lines, chunk, 1, carried)) return ScanOutcome::TooManyLines;
    lines.Add(chunk.unitsAfter);
    if (chunk.unfinished > 0) {
        lines.Add(-Utf8ByteUnits(d[end - chunk.unfinished]));
        lines.Finish(end - chunk.unfinished);
    } else {
        lines.Finish(end);
    }
    return ScanOutcome::Done;
}

// Takes over what ScanChunk found in the last chunk.size bytes of [d, d + end) for an encoding
// scanned after the chunk's first break: what comes before (bytes carried from the last window,
// the chunk's first line) is scanned here, up to and through that break.
ScanOutcome ScanHeaded(DocumentEncoding encoding, const unsigned char* d, qint64 end, ScanState& state, LineSink& sink,
                       const ChunkScan& chunk, bool prevCr) {
    const int width = IsWide(encoding) ? 2 : 1;
    const qint64 base = state.position;
    const qint64 headTo = end - chunk.size + chunk.headEnd;
    {
        LineBuilder head(state, sink, base, d, end);
        const ScanOutcome outcome = ScanOther(encoding, d, headTo, head, prevCr);
        if (outcome != ScanOutcome::Done) return outcome;
    }
    const qint64 at = state.position - base;
    if (at != headTo) {
        // Never, as a line break is a whole character in all these encodings; were it not, the
        // rest is scanned the usual way from where the head's scan stopped.
        LineBuilder rest(state, sink, state.position, d + at, end - at);
        const bool cr =
            at >= width && (width == 1                              ? d[at - 1] == '\r'
                            : encoding == DocumentEncoding::Utf16LE ? (d[at - 2] == '\r' && d[at - 1] == 0)
                                                                    : (d[at - 2] == 0 && d[at - 1] == '\r'));
        return ScanOther(encoding, d + at, end - at, rest, at > 0 ? cr : prevCr);
    }
    LineBuilder lines(state, sink, state.position, d + headTo, end - headTo);
    if (!TakeBreaks(lines, chunk, width, -chunk.headEnd)) return ScanOutcome::TooManyLines;
    lines.Add(chunk.unitsAfter);
    lines.Finish(end - headTo - chunk.unfinished);
    return ScanOutcome::Done;
}

// The first line break of the chunk, a whole code unit of width bytes at a position of the
// given parity (UTF-16), or -1.
qint64 FirstBreak(const unsigned char* d, qint64 size, int width, qint64 parity, bool bigEndian) {
    if (width == 1) {
        for (qint64 k = 0; k < size; ++k)
            if (IsBreakByte(d[k])) return k;
        return -1;
    }
    const int hi = bigEndian ? 0 : 1;
    for (qint64 k = parity; k + 2 <= size; k += 2)
        if (d[k + hi] == 0 && IsBreakByte(d[k + 1 - hi])) return k;
    return -1;
}

// Fills the hashes of the lines that ScanUtf8Chunk found begun and ended in the chunk: all but
// the one its first break closes, begun before.
void HashUtf8Lines(const char* data, ChunkScan& scan) {
    if (scan.hashes.size() < scan.breaks.size()) scan.hashes.resize(scan.breaks.size());
    qint64 lineStart = 0;
    for (qint64 k = 0; k < scan.breakCount; ++k) {
        const ChunkBreak& b = scan.breaks[size_t(k)];
        const qint64 at = qint64(b.at & ~ChunkBreak::kJoinsCr);
        if (k > 0 && (b.at & ChunkBreak::kJoinsCr) == 0)
            scan.hashes[size_t(k)] = LineHashOf(data + lineStart, at - lineStart);
        lineStart = at + 1;
    }
    scan.hashFrom = 1;
    scan.hashed = true;
}

}  // namespace

bool ScanChunk(DocumentEncoding encoding, const char* data, qint64 size, qint64 start, const char (&before)[16],
               qint64 maxBreaks, ChunkScan& scan, bool hashLines) {
    scan.encoding = encoding;
    scan.size = size;
    scan.valid = false;
    scan.hashed = false;
    scan.hashFrom = 0;
    scan.headEnd = 0;
    scan.breakCount = 0;
    scan.unitsAfter = 0;
    scan.unfinished = 0;
    if (size <= 0 || size > qint64(ChunkBreak::kJoinsCr)) return false;
    scan.escapes = std::memchr(data, 0x1B, size_t(size)) != nullptr;
    const auto* d = reinterpret_cast<const unsigned char*>(data);
    switch (encoding) {
    case DocumentEncoding::Utf8:
    case DocumentEncoding::Utf8Bom:
        if (!ScanUtf8Chunk(data, size, before, maxBreaks, scan)) return false;
        scan.encoding = encoding;
        if (scan.valid) {
            if (hashLines) HashUtf8Lines(data, scan);
            if (scan.breakCount > 0) BuildRun(scan, 1, 1, qint64(scan.breaks[0].at & ~ChunkBreak::kJoinsCr) + 1);
        }
        return true;
    case DocumentEncoding::Iso2022Jp: return false;
    default: break;
    }
    const int width = IsWide(encoding) ? 2 : 1;
    // Every byte below 0x40 is a character on its own in CP932 and EUC-JP (no trail byte is
    // that low), and UTF-16's code units lie at even file positions: the first break is where
    // the chunk's characters can be told without the bytes before.
    const qint64 first = FirstBreak(d, size, width, start & 1, encoding == DocumentEncoding::Utf16BE);
    if (first < 0) return false;
    scan.headEnd = first + width;
    const unsigned char* rest = d + scan.headEnd;
    BreakRecorder lines(scan, rest, scan.headEnd, maxBreaks, hashLines);
    const bool cr = width == 1 ? d[first] == '\r' : (d[first] == '\r' || d[first + 1] == '\r');
    if (ScanOther(encoding, rest, size - scan.headEnd, lines, cr) != ScanOutcome::Done) return false;
    scan.unfinished = int(size - scan.headEnd - lines.Stopped());
    scan.valid = true;
    scan.hashed = hashLines;
    scan.hashFrom = 0;
    BuildRun(scan, width, 0, scan.headEnd);
    return true;
}

AnsiCounting AnsiCountingFor(DocumentEncoding encoding, bool hidden) {
    if (!hidden) return kAnsiAsText;
    switch (encoding) {
    case DocumentEncoding::Utf16LE: return kAnsiInUtf16LE;
    case DocumentEncoding::Utf16BE: return kAnsiInUtf16BE;
    case DocumentEncoding::Iso2022Jp: return kAnsiAsText;
    default: return kAnsiInBytes;
    }
}

ScanOutcome ScanLines(DocumentEncoding encoding, const char* window, qint64 windowStart, qint64 windowEnd,
                      ScanState& state, LineSink& sink, const ChunkScan* chunk) {
    // The scanners count from the scan's start; the window may begin earlier.
    const qint64 skip = state.position - windowStart;
    const unsigned char* d = reinterpret_cast<const unsigned char*>(window) + skip;
    const qint64 end = windowEnd - state.position;
    const qint64 base = state.position;
    const bool prevCr = state.lastUnitCr;
    if (chunk != nullptr && (chunk->encoding != encoding || chunk->size > end)) chunk = nullptr;
    // Chunks scanned on their own count every unit: where sequences are hidden, one is taken only
    // when it holds no escape and begins outside a sequence, so that nothing in it is hidden.
    if (state.ansi != kAnsiAsText && chunk != nullptr && (chunk->escapes || state.grammar.Open())) chunk = nullptr;
    ScanOutcome outcome = ScanOutcome::Done;
    switch (encoding) {
    case DocumentEncoding::Utf8:
        outcome = chunk != nullptr ? ScanUtf8Scanned(d, end, state, sink, *chunk)
                                   : ScanUtf8Strict(d, end, state, sink, prevCr);
        break;
    case DocumentEncoding::Utf8Bom: {
        // Most of a file with a BOM, or with stray bytes, is valid; a chunk found valid on its own
        // is taken as it is, others are scanned fast and again by the rules for invalid bytes
        // from the same point only when they are not valid.
        if (chunk != nullptr && chunk->valid && !state.afterInvalid) {
            outcome = ScanUtf8Scanned(d, end, state, sink, *chunk);
            break;
        }
        const ScanState before = state;
        const IndexTail tailBefore = *sink.tail;
        const size_t longBefore = sink.longLines.size();
        if (sink.hasher != nullptr) sink.hasher->Save();
        outcome = ScanUtf8Strict(d, end, state, sink, prevCr);
        if (outcome != ScanOutcome::NotUtf8) {
            state.afterInvalid = false;
            break;
        }
        state = before;
        *sink.tail = tailBefore;
        sink.longLines.resize(longBefore);
        if (sink.hasher != nullptr) sink.hasher->Restore();
        LineBuilder lines(state, sink, state.position, d, end);
        outcome = ScanUtf8Lenient(d, end, lines, prevCr);
        state.afterInvalid = true;
        break;
    }
    case DocumentEncoding::Utf16LE:
    case DocumentEncoding::Utf16BE:
    case DocumentEncoding::Cp932:
    case DocumentEncoding::EucJp: {
        if (chunk != nullptr && chunk->valid) {
            outcome = ScanHeaded(encoding, d, end, state, sink, *chunk, prevCr);
            break;
        }
        LineBuilder lines(state, sink, state.position, d, end);
        outcome = ScanOther(encoding, d, end, lines, prevCr);
        break;
    }
    case DocumentEncoding::Iso2022Jp: outcome = ScanIso2022(d, end, state, sink, prevCr); break;
    }
    if (outcome != ScanOutcome::Done) return outcome;
    const qint64 scanned = state.position - base;
    const bool wide = IsWide(encoding);
    const qint64 width = wide ? 2 : 1;
    if (scanned >= width) {
        const unsigned char* last = d + scanned - width;
        const unsigned unit = !wide                                   ? last[0]
                              : encoding == DocumentEncoding::Utf16LE ? unsigned(last[0] | last[1] << 8)
                                                                      : unsigned(last[0] << 8 | last[1]);
        state.lastUnitCr = unit == '\r';
    }
    return outcome;
}
