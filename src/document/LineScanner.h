#pragma once

#include "AnsiEscapes.h"
#include "LineHashes.h"
#include "LineIndex.h"
#include "TextCodec.h"

#include <cstdint>
#include <vector>

// A line longer than TextPieceUnits, which the view shows in several pieces. extraBefore counts the
// extra pieces of all long lines before it, so any piece is found by a binary search.
struct LongLine {
    qint64 line;
    qint64 extraBefore;
    qint64 extra;
};

// Lines longer than this many UTF-16 code units are laid out in pieces of this size, so no layout
// ever holds more than this much text.
inline constexpr qint64 TextPieceUnits = 4096;

// Where a scan stopped; enough to go on with the next bytes without looking back. The last line is
// always open: more bytes may extend it.
struct ScanState {
    qint64 position = 0;           // first byte not scanned yet, a character boundary
    qint64 lineCount = 1;          // lines, the open one included
    qint64 openLineStart = 0;      // first byte of the open line
    qint64 openLineCharStart = 0;  // its character offset
    qint64 openLineUnits = 0;      // UTF-16 code units of the open line before position
    qint64 maxLineUnits = 0;       // the longest closed line
    qint64 extraPieces = 0;        // extra pieces of all closed long lines
    bool lastUnitCr = false;       // the code unit before position is a CR (an LF may join it)
    uint8_t shift = 0;             // ISO-2022-JP: the set designated at position (TextGrammar)
    // Utf8Bom: the last window scanned held invalid bytes. A chunk's own scan judges its first
    // bytes by the bytes before it as if those were valid, so it is not taken after them.
    bool afterInvalid = false;
    // Escape sequences are hidden and their characters not counted (AnsiCounting), and where
    // the open line's sequences stand at position.
    uint8_t ansi = 0;
    AnsiGrammar grammar;
};

// How a scan counts escape sequences (ScanState::ansi): not at all, as text, or hidden in bytes
// of UTF-8, CP932 or EUC-JP or in UTF-16 code units of either order. ISO-2022-JP has none: its
// own escapes designate character sets.
enum AnsiCounting : uint8_t { kAnsiAsText = 0, kAnsiInBytes = 1, kAnsiInUtf16LE = 2, kAnsiInUtf16BE = 3 };

// The counting for a document read in encoding, its sequences hidden or not.
AnsiCounting AnsiCountingFor(DocumentEncoding encoding, bool hidden);

// Where the scanner puts the lines it closes: the index, through the tail the scanning thread
// owns, the long lines it found, and each line's hash when a hasher is given.
struct LineSink {
    LineIndex* index = nullptr;
    IndexTail* tail = nullptr;
    std::vector<LongLine> longLines;
    LineHasher* hasher = nullptr;
};

enum class ScanOutcome {
    Done,
    NotUtf8,  // strict UTF-8 only: the bytes hold an invalid sequence
    TooManyLines,
};

// A line break that a scan of one chunk found on its own: where it lies in the chunk, whether it
// is an LF joining the CR just before it, and the UTF-16 code units of the text between it and the
// break before it (or where the chunk's own scan began).
struct ChunkBreak {
    quint32 at;
    quint32 units;
    static constexpr quint32 kJoinsCr = quint32(1) << 31;
};

// What a scan of one chunk on its own (ScanUtf8Chunk, ScanChunk) found, for the thread that
// indexes the chunk to take over without looking at its bytes again but for its first line.
struct ChunkScan {
    DocumentEncoding encoding = DocumentEncoding::Utf8;
    qint64 size = 0;
    bool valid = false;  // no invalid sequence, a character unfinished at the end aside
    // The chunk holds a 0x1B byte (an escape, or in UTF-16 maybe half of another unit): where
    // escape sequences are hidden, only the indexing thread's own scan counts such a chunk.
    bool escapes = true;
    // UTF-8 is scanned from the chunk's first byte; other encodings from just after the chunk's
    // first line break, a sure character boundary in all of them: the bytes before (through that
    // break) are left to the indexing thread's own scan, which knows where characters begin.
    qint64 headEnd = 0;
    std::vector<ChunkBreak> breaks;  // the first breakCount; kept at its largest size, for reuse
    qint64 breakCount = 0;
    // The hash of the line each break closes, for the breaks from hashFrom on that are no LF
    // joining a CR (earlier ones close a line begun before the chunk), when hashed.
    bool hashed = false;
    qint64 hashFrom = 0;
    std::vector<quint32> hashes;
    // The lines closed by the breaks from runFrom on, begun in the chunk, encoded for the index
    // (LineIndex::AppendRun) with their hashes, their long lines (numbered from the run's first)
    // and the longest one's units; built when hashed. An LF joining a CR is folded into the
    // CR's line, but for one at runFrom - 1 that joins the line before the run.
    qint64 runFrom = 0;
    EncodedLines run;
    std::vector<quint32> runHashes;
    std::vector<LongLine> runLongLines;
    qint64 runMaxUnits = 0;
    // UTF-8: code units after the last break, an unfinished character's lead included; other
    // encodings: those before the unfinished character.
    qint64 unitsAfter = 0;
    int unfinished = 0;  // bytes at the end that begin a character the chunk does not finish
};

// Scans size bytes of strict UTF-8 (a positive multiple of 64) on their own, on any thread: the
// state they need from before is the 16 bytes the file holds before them. False when the chunk
// has more breaks than maxBreaks; it must then be scanned the usual way. Hashes no lines.
bool ScanUtf8Chunk(const char* data, qint64 size, const char (&before)[16], qint64 maxBreaks, ChunkScan& scan);

// Scans size bytes at file position start on their own, on any thread, for encoding, hashing the
// lines that begin and end in them: before is the 16 bytes the file holds before them (UTF-8
// only; UTF-16 finds its code units by the parity of start). UTF-8 needs a positive multiple of 64
// bytes; other encodings any size that holds a line break. False when the chunk cannot be
// scanned on its own (ISO-2022-JP, whose designations run across lines' ends; no break; more
// breaks than maxBreaks): it must then be scanned the usual way. hashLines false leaves the
// hashes out, for a document whose hash store is full. O(size).
bool ScanChunk(DocumentEncoding encoding, const char* data, qint64 size, qint64 start, const char (&before)[16],
               qint64 maxBreaks, ChunkScan& scan, bool hashLines = true);

// Scans the bytes of window, which holds the file's bytes [windowStart, windowEnd), from
// state.position (within the window) on, in the given encoding; closes every line that ends there
// into sink and updates state. An unfinished character at the window's end stays unscanned
// (state.position stops before it): the next window must begin with it. Utf8 is scanned strictly
// and reports NotUtf8 on the first invalid sequence (state and sink then undefined); Utf8Bom is
// scanned with each maximal subpart of invalid bytes counted one code unit. Costs one pass over
// the bytes, about a gigabyte a second or more for mostly-ASCII UTF-8.
// chunk may give what ScanChunk (or ScanUtf8Chunk) found in the window's last chunk->size bytes, in
// the document's encoding; for UTF-8 all before them must be a character that the scan before left
// unfinished. The lines are then the same as without it.
ScanOutcome ScanLines(DocumentEncoding encoding, const char* window, qint64 windowStart, qint64 windowEnd,
                      ScanState& state, LineSink& sink, const ChunkScan* chunk = nullptr);
