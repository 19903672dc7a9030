#pragma once

#include "ReservedRegion.h"
#include "TextCodec.h"

#include <optional>
#include <vector>

// One line of the index: where its bytes start and where it starts in the text's characters,
// counting every line break before it as two (CR LF), the unit of the window's caret offsets.
struct LineEntry {
    qint64 byteStart;
    qint64 charStart;
};

// A line longer than TextPieceUnits, which the view shows in several pieces. extraBefore counts the
// extra pieces of all long lines before it, so any piece is found by a binary search.
struct LongLine {
    qint64 line;
    qint64 extraBefore;
    qint64 extra;
};

// Lines longer than this many UTF-16 code units are shown in pieces of this size, so no layout
// ever holds more than this much text.
inline constexpr qint64 TextPieceUnits = 4096;

// Where a scan stopped; enough to go on with the next bytes without looking back. The last line is
// always open: more bytes may extend it.
struct ScanState {
    qint64 position = 0;           // first byte not scanned yet, a character boundary
    qint64 lineCount = 1;          // lines in the index, the open one included
    qint64 openLineStart = 0;      // first byte of the open line
    qint64 openLineCharStart = 0;  // its character offset
    qint64 openLineUnits = 0;      // UTF-16 code units of the open line before position
    qint64 maxLineUnits = 0;       // the longest closed line
    qint64 extraPieces = 0;        // extra pieces of all closed long lines
};

// Where the scanner writes the lines it finds. Entries below firstWritable may be read by another
// thread, so the one change the scanner needs there (an LF that completes a CR seen at the end of
// the previous bytes moves the open line's start) is kept aside for the owner to apply.
struct LineSink {
    ReservedArray<LineEntry>* lines = nullptr;
    qint64 firstWritable = 0;
    qint64 maxLines = 0;  // index capacity the document limit allows
    std::optional<qint64> openLineStartMove;
    std::vector<LongLine> longLines;
};

enum class ScanOutcome {
    Done,
    NotUtf8,  // strict UTF-8 only: the bytes hold an invalid sequence
    TooManyLines,
};

// Scans bytes [state.position, end) of data in the given encoding, appending every line that
// ends there to sink and updating state. An unfinished character at end stays unscanned (state.
// position stops before it). Utf8 is scanned strictly and reports NotUtf8 on the first invalid
// sequence (state then undefined); Utf8Bom is scanned with invalid bytes counted one code unit each.
// Costs one pass over the bytes, about a gigabyte a second for mostly-ASCII UTF-8.
ScanOutcome ScanLines(DocumentEncoding encoding, const char* data, qint64 end, ScanState& state, LineSink& sink);
