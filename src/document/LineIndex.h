#pragma once

#include "ReservedRegion.h"
#include "Units.h"

#include <array>
#include <vector>

// One closed line: its text's bytes, the UTF-16 code units they decode to, and the bytes of the
// line break that ends it (CR, LF or CR LF, in the encoding's code unit width).
struct LineRecord {
    qint64 contentBytes = 0;
    qint64 units = 0;
    int breakBytes = 0;
};

// Closed lines are kept in blocks of this many.
inline constexpr int kLinesPerBlock = 64;

// Where a block of lines starts, and how its lines are encoded in the stream: per line a varint
// of its content bytes, then, when its bit in diffBits is set, a varint of how many code units
// fewer than bytes (in the encoding's width) it decodes to; crlfBits marks two-unit breaks.
// A log of ASCII lines under 128 bytes costs one byte a line plus 40 bytes a block.
struct IndexBlock {
    qint64 byteBase = 0;
    qint64 charBase = 0;
    qint64 streamOffset = 0;
    quint64 crlfBits = 0;
    quint64 diffBits = 0;
};

// What a reader of the index sees: how many blocks are encoded, and the closed lines after them
// in plain form. The last closed line always stays in plain form, so that an LF arriving after a
// CR at the end can still join that CR's break without touching what readers may be reading.
struct IndexTail {
    qint64 blocks = 0;
    qint64 streamSize = 0;
    qint64 byteBase = 0;  // first byte of the first plain line
    qint64 charBase = 0;
    int width = 1;  // bytes of one code unit of the document's encoding
    int count = 0;
    std::array<LineRecord, kLinesPerBlock + 1> lines{};
};

// A run of closed lines encoded ahead, on any thread, as LineIndex encodes them, so that the
// thread that owns the index only copies them in (AppendRun): their records, each one's stream
// bytes, its bits, and where each starts (bytes and characters) from the run's start.
struct EncodedLines {
    int width = 1;
    qint64 count = 0;
    std::vector<LineRecord> records;
    std::vector<unsigned char> stream;
    std::vector<quint32> streamEnd;  // stream bytes through line i
    std::vector<quint64> crlfBits;   // bit i % 64 of word i / 64
    std::vector<quint64> diffBits;
    std::vector<quint32> byteAt;  // count + 1 entries: before line i
    std::vector<quint32> charAt;

    // Empties the run, for lines of width bytes a code unit; keeps the room.
    void Clear(int unitWidth);
    // One more line at the run's end.
    void Add(const LineRecord& record);
};

// The compact index of a document's closed lines. Storage is reserved once and never moves, so a
// writer on another thread can append past the tail readers see (each side with its own
// IndexTail) while they go on reading. The open last line is not part of it.
class LineIndex {
public:
    // Room for an index of at most budget bytes. Throws std::bad_alloc when the address space
    // cannot be reserved.
    explicit LineIndex(qint64 budget);
    // The address space an index of budget bytes reserves, in bytes. O(1).
    static qint64 ReservedBytes(qint64 budget);

    // Reading: lines are numbered from 0 over the closed lines tail describes.
    // The start of line (byte and character) and its record. O(lines per block), O(1) when the
    // block is the one read last.
    ByteOffset ByteStart(const IndexTail& tail, LineNumber line) const;
    CharOffset CharStart(const IndexTail& tail, LineNumber line) const;
    LineRecord Record(const IndexTail& tail, LineNumber line) const;
    // The closed line whose text and break hold character offset (the first line when before it);
    // lines past the closed ones are the caller's. O(log blocks + lines per block).
    LineNumber LineOfChar(const IndexTail& tail, CharOffset offset) const;
    // The same for a byte.
    LineNumber LineOfByte(const IndexTail& tail, ByteOffset byte) const;

    // Writing, on one thread, into the tail it owns: one more closed line. False when the index
    // passes its budget.
    bool Append(IndexTail& tail, const LineRecord& record);
    // The run's lines, the same as appended one by one (the run's width must be the tail's), whole
    // blocks of them copied in as they were encoded. False when the index passes its budget.
    // O(blocks + lines per block).
    bool AppendRun(IndexTail& tail, const EncodedLines& run);

private:
    struct Decoded {
        quint64 owner = 0;
        qint64 block = -1;
        std::array<qint64, kLinesPerBlock + 1> byteStart{};
        std::array<qint64, kLinesPerBlock + 1> charStart{};
        std::array<LineRecord, kLinesPerBlock> records{};
    };
    const Decoded& Decode(const IndexTail& tail, qint64 block) const;
    // The closed line holding value, where length gives a plain line's extent, blockBase a
    // block's first value and starts a decoded block's line starts (bytes or characters alike).
    template <typename Length, typename BlockBase, typename Starts>
    LineNumber Find(const IndexTail& tail, qint64 value, qint64 tailBase, Length length, BlockBase blockBase,
                    Starts starts) const;
    bool Encode(IndexTail& tail);

    qint64 budget_;
    ReservedArray<IndexBlock> blocks_;
    ReservedRegion stream_;
    // Names this index in each thread's cache of the block it read last, so that a reader and a
    // reload comparing against the same index never share one.
    quint64 serial_;
};
