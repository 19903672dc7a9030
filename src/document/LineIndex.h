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

// Closed lines are kept in blocks of this many: the more, the fewer headers, and the longer a read
// that misses the block read last decodes.
inline constexpr int kLinesPerBlock = 128;

// A bit for each line of a block, line k's in bit k % 64 of word k / 64.
static_assert(kLinesPerBlock % 64 == 0);
using BlockMask = std::array<quint64, kLinesPerBlock / 64>;

// Where a block of lines starts, relative to its group's base (IndexBase), and where its lines
// are encoded in the stream: first the block's masks (BlockMask, in memory's order), those whose flag in
// streamOffset is set (kCrlfMask: bit k marks line k's two-unit break; kDiffMask: bit k marks that
// line k's varint is followed by one of how many code units fewer than bytes, in the encoding's
// width, it decodes to), then per line a varint of its content bytes. A log of ASCII lines under
// 128 bytes with LF breaks costs one byte a line plus 12 bytes a block.
struct IndexBlock {
    quint32 byteOffset = 0;
    quint32 charOffset = 0;
    quint32 streamOffset = 0;  // below kStreamOffsetLimit, or'ed with the mask flags
    static constexpr quint32 kCrlfMask = quint32(1) << 31;
    static constexpr quint32 kDiffMask = quint32(1) << 30;
    static constexpr quint32 kStreamOffsetLimit = kDiffMask;
};

// The absolute start of a group of blocks, from firstBlock to the next base's: a new one begins
// every kBlocksPerBase blocks, and earlier where a block's offsets from the last would not fit
// (lines of gigabytes).
struct IndexBase {
    qint64 firstBlock = 0;
    qint64 byteBase = 0;
    qint64 charBase = 0;
    qint64 streamBase = 0;
};

inline constexpr qint64 kBlocksPerBase = 512;

// What a reader of the index sees: how many blocks are encoded, and the closed lines after them
// in plain form. The last closed line always stays in plain form, so that an LF arriving after a
// CR at the end can still join that CR's break without touching what readers may be reading.
struct IndexTail {
    qint64 blocks = 0;
    qint64 bases = 0;
    qint64 streamSize = 0;
    qint64 byteBase = 0;  // first byte of the first plain line
    qint64 charBase = 0;
    int width = 1;  // bytes of one code unit of the document's encoding
    int count = 0;
    std::array<LineRecord, kLinesPerBlock + 1> lines{};
};

// A run of closed lines encoded ahead, on any thread, as LineIndex encodes them, so that the
// thread that owns the index only copies them in (AppendRun): each one's stream bytes, its bits,
// and where each starts (bytes and characters) from the run's start. A line's record is decoded
// from its bytes where the index needs it, not kept: a run lives while its chunk waits to be
// stitched, and many chunks wait at once.
struct EncodedLines {
    int width = 1;
    qint64 count = 0;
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
    // Line i's record, as added. O(1).
    LineRecord Record(qint64 i) const;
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
    // The closed line holding value, where length gives a plain line's extent, baseValue a
    // group's first value, blockOffset a block's from its group's and starts a decoded block's
    // line starts (bytes or characters alike).
    template <typename Length, typename BaseValue, typename BlockOffset, typename Starts>
    LineNumber Find(const IndexTail& tail, qint64 value, qint64 tailBase, Length length, BaseValue baseValue,
                    BlockOffset blockOffset, Starts starts) const;
    bool Encode(IndexTail& tail);
    // Adds the block of the tail's first lines, bytes and chars long, whose masks are given and
    // whose varints (at most maxLineBytes) writeLines puts at the pointer it is given, returning
    // their end. False when the index passes its budget.
    template <typename WriteLines>
    bool AddBlock(IndexTail& tail, const BlockMask& crlfBits, const BlockMask& diffBits, qint64 maxLineBytes,
                  WriteLines writeLines, qint64 bytes, qint64 chars);
    // The group block belongs to, among the tail's bases. O(log bases).
    qint64 BaseOf(const IndexTail& tail, qint64 block) const;

    qint64 budget_;
    ReservedArray<IndexBlock> blocks_;
    ReservedArray<IndexBase> bases_;
    ReservedRegion stream_;
    // Names this index in each thread's cache of the block it read last, so that a reader and a
    // reload comparing against the same index never share one.
    quint64 serial_;
};
