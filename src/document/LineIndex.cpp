/*
 * Keeps each line's record (content bytes, code units, break length) in three reserved regions: a
 * varint stream, block headers and bases. Lines go into a plain tail; when it holds kLinesPerBlock
 * + 1, the first kLinesPerBlock are packed into a block whose header holds offsets from the newest
 * base, and the last stays plain. Lookups binary-search the bases, then the headers, then one
 * block decoded into a per-thread cache; the tail's lines are walked directly. Growth is checked
 * against an exact byte budget, and Append and AppendRun return false once it is spent.
 */
#include "LineIndex.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace {

// A varint needs at most this many bytes for a 64-bit value.
constexpr qint64 kMaxVarint = 10;

// Writes seven bits per byte, lowest first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02.
unsigned char* PutVarint(unsigned char* out, quint64 value) {
    // Most lines of a log are shorter than 128 bytes.
    if (value < 0x80) {
        *out = static_cast<unsigned char>(value);
        return out + 1;
    }
    while (value >= 0x80) {
        *out++ = static_cast<unsigned char>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<unsigned char>(value);
    return out;
}

// Counts PutVarint's bytes so Encode can commit exactly: 127 takes 1, 300 takes 2.
qint64 VarintSize(quint64 value) {
    qint64 size = 1;
    for (; value >= 0x80; value >>= 7) ++size;
    return size;
}

// Stops at the first byte below 0x80; nothing bounds the read, so in must point at a whole varint.
const unsigned char* GetVarint(const unsigned char* in, quint64* value) {
    if (*in < 0x80) {
        *value = *in;
        return in + 1;
    }
    quint64 v = 0;
    int shift = 0;
    while (*in & 0x80) {
        v |= quint64(*in++ & 0x7F) << shift;
        shift += 7;
    }
    *value = v | (quint64(*in++) << shift);
    return in;
}

}  // namespace

LineIndex::LineIndex(qint64 budget)
    // Every line takes at least one byte of stream, so a budget of n bytes never needs more
    // than n / kLinesPerBlock blocks, nor more bases than blocks.
    : budget_(budget), blocks_(budget / kLinesPerBlock + 1), bases_(budget / kLinesPerBlock + 1), stream_(budget) {
    // The decode cache is keyed by this serial, not the address, so an index made where a freed
    // one lived never reads that one's decoded block.
    static std::atomic<quint64> serials{0};
    serial_ = ++serials;
}

// Matches the constructor: the stream plus one header and one base for each block the budget could
// hold.
qint64 LineIndex::ReservedBytes(qint64 budget) {
    return budget + (budget / kLinesPerBlock + 1) * qint64(sizeof(IndexBlock) + sizeof(IndexBase));
}

// The last base whose firstBlock is at most block, among the tail.bases in use.
qint64 LineIndex::BaseOf(const IndexTail& tail, qint64 block) const {
    const IndexBase* begin = bases_.Data();
    const IndexBase* after = std::upper_bound(begin, begin + tail.bases, block,
                                              [](qint64 b, const IndexBase& base) { return b < base.firstBlock; });
    return after == begin ? 0 : (after - begin) - 1;
}

// The decoded block lives in one thread_local slot shared by every index on the thread, so the
// returned reference is overwritten by the next Decode of another block on that thread. Reuse is
// sound because a written block never changes.
const LineIndex::Decoded& LineIndex::Decode(const IndexTail& tail, qint64 block) const {
    thread_local Decoded decoded_;
    if (decoded_.owner == serial_ && decoded_.block == block) return decoded_;
    const IndexBlock& header = blocks_[block];
    const IndexBase& base = bases_[BaseOf(tail, block)];
    decoded_.owner = serial_;
    // The low bits of streamOffset are the block's start from its base's stream; the bits from
    // kStreamOffsetLimit up are the two mask flags.
    const unsigned char* in = reinterpret_cast<const unsigned char*>(stream_.Data()) + base.streamBase +
                              (header.streamOffset & (IndexBlock::kStreamOffsetLimit - 1));
    BlockMask crlfBits{};
    BlockMask diffBits{};
    // A mask is stored only when some bit is set; absent, every line has a one-unit break or needs
    // no diff.
    if (header.streamOffset & IndexBlock::kCrlfMask) {
        std::memcpy(crlfBits.data(), in, sizeof(crlfBits));
        in += sizeof(crlfBits);
    }
    if (header.streamOffset & IndexBlock::kDiffMask) {
        std::memcpy(diffBits.data(), in, sizeof(diffBits));
        in += sizeof(diffBits);
    }
    decoded_.block = block;
    qint64 byte = base.byteBase + header.byteOffset;
    qint64 chars = base.charBase + header.charOffset;
    for (int k = 0; k < kLinesPerBlock; ++k) {
        decoded_.byteStart[size_t(k)] = byte;
        decoded_.charStart[size_t(k)] = chars;
        quint64 content = 0;
        in = GetVarint(in, &content);
        quint64 diff = 0;
        if (diffBits[size_t(k / 64)] >> (k % 64) & 1) in = GetVarint(in, &diff);
        LineRecord& r = decoded_.records[size_t(k)];
        r.contentBytes = qint64(content);
        // Shifting by width - 1 divides by a width of 1 or 2, less the diff: a width-2 line of 10
        // bytes with no diff has 5 units.
        r.units = (qint64(content) >> (tail.width - 1)) - qint64(diff);
        // A set bit doubles the break: 2 bytes at width 1, 4 at width 2.
        r.breakBytes = tail.width * ((crlfBits[size_t(k / 64)] >> (k % 64) & 1) ? 2 : 1);
        byte += r.contentBytes + r.breakBytes;
        // Each line spans its units plus 2 character offsets, the rule CharStart and both encoders
        // also follow.
        chars += r.units + 2;
    }
    decoded_.byteStart[kLinesPerBlock] = byte;
    decoded_.charStart[kLinesPerBlock] = chars;
    return decoded_;
}

// Past the blocks, the start is summed from tail.byteBase over the plain lines before it;
// CharStart does the same with characters.
ByteOffset LineIndex::ByteStart(const IndexTail& tail, LineNumber line) const {
    const qint64 block = line.get() / kLinesPerBlock;
    if (block < tail.blocks) return ByteOffset(Decode(tail, block).byteStart[size_t(line.get() % kLinesPerBlock)]);
    qint64 byte = tail.byteBase;
    const qint64 upTo = line.get() - tail.blocks * kLinesPerBlock;
    for (qint64 k = 0; k < upTo; ++k) byte += tail.lines[size_t(k)].contentBytes + tail.lines[size_t(k)].breakBytes;
    return ByteOffset(byte);
}

CharOffset LineIndex::CharStart(const IndexTail& tail, LineNumber line) const {
    const qint64 block = line.get() / kLinesPerBlock;
    if (block < tail.blocks) return CharOffset(Decode(tail, block).charStart[size_t(line.get() % kLinesPerBlock)]);
    qint64 chars = tail.charBase;
    const qint64 upTo = line.get() - tail.blocks * kLinesPerBlock;
    for (qint64 k = 0; k < upTo; ++k) chars += tail.lines[size_t(k)].units + 2;
    return CharOffset(chars);
}

LineRecord LineIndex::Record(const IndexTail& tail, LineNumber line) const {
    const qint64 block = line.get() / kLinesPerBlock;
    if (block < tail.blocks) return Decode(tail, block).records[size_t(line.get() % kLinesPerBlock)];
    return tail.lines[size_t(line.get() - tail.blocks * kLinesPerBlock)];
}

// The search behind LineOfChar and LineOfByte; the four functions pick the measure. Returns the
// last line whose start is at most value.
template <typename Length, typename BaseValue, typename BlockOffset, typename Starts>
LineNumber LineIndex::Find(const IndexTail& tail, qint64 value, qint64 tailBase, Length length, BaseValue baseValue,
                           BlockOffset blockOffset, Starts starts) const {
    // The walk stops at the last plain line, so a value past the end gives the last line.
    if (tail.blocks == 0 || value >= tailBase) {
        qint64 at = tailBase;
        int k = 0;
        while (k + 1 < tail.count && at + length(tail.lines[size_t(k)]) <= value) {
            at += length(tail.lines[size_t(k)]);
            ++k;
        }
        return LineNumber(tail.blocks * kLinesPerBlock + k);
    }
    // The group first, then the block among the group's by its offset from the group's value.
    const IndexBase* bases = bases_.Data();
    // The group runs from this base's first block up to the next base's, or to tail.blocks for the
    // newest; headers hold offsets from it, hence relative.
    const IndexBase* afterBase = std::upper_bound(bases, bases + tail.bases, value,
                                                  [&](qint64 v, const IndexBase& b) { return v < baseValue(b); });
    const qint64 group = afterBase == bases ? 0 : (afterBase - bases) - 1;
    const qint64 relative = value - baseValue(bases[group]);
    const IndexBlock* begin = blocks_.Data() + bases[group].firstBlock;
    const IndexBlock* end = blocks_.Data() + (group + 1 < tail.bases ? bases[group + 1].firstBlock : tail.blocks);
    const IndexBlock* after = std::upper_bound(
        begin, end, relative, [&](qint64 v, const IndexBlock& b) { return v < qint64(blockOffset(b)); });
    const qint64 block = (after == begin ? begin : after - 1) - blocks_.Data();
    const auto* first = starts(Decode(tail, block)).data();
    const qint64 k = std::upper_bound(first, first + kLinesPerBlock, value) - first - 1;
    // A value below the block's first start, as a negative one in block 0, gives its first line.
    return LineNumber(block * kLinesPerBlock + std::max<qint64>(0, k));
}

LineNumber LineIndex::LineOfChar(const IndexTail& tail, CharOffset offset) const {
    return Find(
        tail, offset.get(), tail.charBase, [](const LineRecord& r) { return r.units + 2; },
        [](const IndexBase& b) { return b.charBase; }, [](const IndexBlock& b) { return b.charOffset; },
        [](const Decoded& d) -> const auto& { return d.charStart; });
}

LineNumber LineIndex::LineOfByte(const IndexTail& tail, ByteOffset byte) const {
    return Find(
        tail, byte.get(), tail.byteBase, [](const LineRecord& r) { return r.contentBytes + r.breakBytes; },
        [](const IndexBase& b) { return b.byteBase; }, [](const IndexBlock& b) { return b.byteOffset; },
        [](const Decoded& d) -> const auto& { return d.byteStart; });
}

// False only when packing a block fails for want of room; the tail then still holds kLinesPerBlock
// + 1 lines.
bool LineIndex::Append(IndexTail& tail, const LineRecord& record) {
    tail.lines[size_t(tail.count++)] = record;
    // One more than a block: the first kLinesPerBlock are final now.
    if (tail.count == kLinesPerBlock + 1) return Encode(tail);
    return true;
}

// The prefix sums start with one 0, so entry i is line i's start within the run.
void EncodedLines::Clear(int unitWidth) {
    width = unitWidth;
    count = 0;
    stream.clear();
    streamEnd.clear();
    crlfBits.clear();
    diffBits.clear();
    byteAt.assign(1, 0);
    charAt.assign(1, 0);
}

// Packs a line as Encode does (content varint, then diff varint when nonzero, with bits in 64-line
// words) and records where it ends, so AppendRun can lift any kLinesPerBlock lines out unchanged.
void EncodedLines::Add(const LineRecord& record) {
    unsigned char bytes[2 * kMaxVarint];
    unsigned char* out = PutVarint(bytes, quint64(record.contentBytes));
    const qint64 diff = (record.contentBytes >> (width - 1)) - record.units;
    if (diff != 0) out = PutVarint(out, quint64(diff));
    stream.insert(stream.end(), bytes, out);
    streamEnd.push_back(quint32(stream.size()));
    if (count % 64 == 0) {
        crlfBits.push_back(0);
        diffBits.push_back(0);
    }
    const quint64 bit = quint64(1) << (count % 64);
    if (diff != 0) diffBits.back() |= bit;
    if (record.breakBytes == 2 * width) crlfBits.back() |= bit;
    byteAt.push_back(quint32(byteAt.back() + record.contentBytes + record.breakBytes));
    charAt.push_back(quint32(charAt.back() + record.units + 2));
    ++count;
}

LineRecord EncodedLines::Record(qint64 i) const {
    quint64 content = 0;
    const unsigned char* in = GetVarint(stream.data() + (i == 0 ? 0 : streamEnd[size_t(i - 1)]), &content);
    const quint64 bit = quint64(1) << (i % 64);
    quint64 diff = 0;
    if (diffBits[size_t(i / 64)] & bit) GetVarint(in, &diff);
    const int breakBytes = (crlfBits[size_t(i / 64)] & bit) != 0 ? 2 * width : width;
    return {qint64(content), (qint64(content) >> (width - 1)) - qint64(diff), breakBytes};
}

namespace {

// Bits [from, from + 64) of a list of words.
quint64 BitsFrom(const std::vector<quint64>& words, qint64 from) {
    const size_t word = size_t(from / 64);
    const int shift = int(from % 64);
    const quint64 low = words[word] >> shift;
    if (shift == 0 || word + 1 >= words.size()) return low;
    return low | words[word + 1] << (64 - shift);
}

// The bits of a block of lines from from on.
BlockMask MaskFrom(const std::vector<quint64>& words, qint64 from) {
    BlockMask mask{};
    for (size_t w = 0; w < mask.size(); ++w) mask[w] = BitsFrom(words, from + 64 * qint64(w));
    return mask;
}

bool Any(const BlockMask& mask) {
    return std::any_of(mask.begin(), mask.end(), [](quint64 word) { return word != 0; });
}

}  // namespace

bool LineIndex::AppendRun(IndexTail& tail, const EncodedLines& run) {
    qint64 i = 0;
    while (i < run.count) {
        // The tail's one plain line is the run's line before i: the block it begins, if the run
        // holds it whole and a line after it, is copied in as it stands.
        if (tail.count != 1 || i == 0 || i + kLinesPerBlock - 1 >= run.count) {
            if (!Append(tail, run.Record(i))) return false;
            ++i;
            continue;
        }
        const qint64 first = i - 1;
        const qint64 last = first + kLinesPerBlock;  // the next plain line
        const qint64 from = first == 0 ? 0 : run.streamEnd[size_t(first - 1)];
        const qint64 size = run.streamEnd[size_t(last - 1)] - from;
        const bool added = AddBlock(
            tail, MaskFrom(run.crlfBits, first), MaskFrom(run.diffBits, first), size,
            [&](unsigned char* out) {
                return std::copy(run.stream.data() + from, run.stream.data() + from + size, out);
            },
            run.byteAt[size_t(last)] - run.byteAt[size_t(first)], run.charAt[size_t(last)] - run.charAt[size_t(first)]);
        if (!added) return false;
        tail.lines[0] = run.Record(last);
        tail.count = 1;
        i = last + 1;
    }
    return true;
}

template <typename WriteLines>
bool LineIndex::AddBlock(IndexTail& tail, const BlockMask& crlfBits, const BlockMask& diffBits, qint64 maxLineBytes,
                         WriteLines writeLines, qint64 bytes, qint64 chars) {
    // Offsets stay relative to the last base while they fit its fields.
    bool newBase = tail.bases == 0;
    if (!newBase) {
        const IndexBase& base = bases_[tail.bases - 1];
        constexpr qint64 kMaxOffset = qint64(std::numeric_limits<quint32>::max());
        newBase = tail.blocks - base.firstBlock >= kBlocksPerBase || tail.byteBase - base.byteBase > kMaxOffset ||
                  tail.charBase - base.charBase > kMaxOffset ||
                  tail.streamSize - base.streamBase >= qint64(IndexBlock::kStreamOffsetLimit);
    }
    const qint64 bases = tail.bases + (newBase ? 1 : 0);
    if (!blocks_.Reserve(tail.blocks + 1) || tail.blocks + 1 > blocks_.Capacity()) return false;
    if (!bases_.Reserve(bases) || bases > bases_.Capacity()) return false;
    const bool crlf = Any(crlfBits);
    const bool diff = Any(diffBits);
    const qint64 maskBytes = qint64(sizeof(BlockMask)) * ((crlf ? 1 : 0) + (diff ? 1 : 0));
    // The bytes written past tail.streamSize count only once it advances, so any failure below
    // leaves the tail and headers as they were.
    if (!stream_.Commit(tail.streamSize + maskBytes + maxLineBytes)) return false;
    unsigned char* const start = reinterpret_cast<unsigned char*>(stream_.Data()) + tail.streamSize;
    unsigned char* out = start;
    if (crlf) {
        std::memcpy(out, crlfBits.data(), sizeof(crlfBits));
        out += sizeof(crlfBits);
    }
    if (diff) {
        std::memcpy(out, diffBits.data(), sizeof(diffBits));
        out += sizeof(diffBits);
    }
    out = writeLines(out);
    const qint64 streamSize = tail.streamSize + (out - start);
    // The reservations are whole pages; the budget itself is exact.
    if ((tail.blocks + 1) * qint64(sizeof(IndexBlock)) + bases * qint64(sizeof(IndexBase)) + streamSize > budget_)
        return false;
    // A new base takes the tail's current starts, so its first block's offsets are 0.
    if (newBase) bases_[tail.bases] = IndexBase{tail.blocks, tail.byteBase, tail.charBase, tail.streamSize};
    const IndexBase& base = bases_[bases - 1];
    IndexBlock header;
    header.byteOffset = quint32(tail.byteBase - base.byteBase);
    header.charOffset = quint32(tail.charBase - base.charBase);
    header.streamOffset = quint32(tail.streamSize - base.streamBase) | (crlf ? IndexBlock::kCrlfMask : 0) |
                          (diff ? IndexBlock::kDiffMask : 0);
    blocks_[tail.blocks] = header;
    ++tail.blocks;
    tail.bases = bases;
    tail.streamSize = streamSize;
    tail.byteBase += bytes;
    tail.charBase += chars;
    return true;
}

// Packs the tail's first kLinesPerBlock lines and keeps line kLinesPerBlock as the only plain one;
// on failure the tail is unchanged.
bool LineIndex::Encode(IndexTail& tail) {
    BlockMask crlfBits{};
    BlockMask diffBits{};
    qint64 bytes = 0;
    qint64 chars = 0;
    // The lines' varints, exactly: room for the worst case could pass a small budget's end.
    qint64 lineBytes = 0;
    for (int k = 0; k < kLinesPerBlock; ++k) {
        const LineRecord& r = tail.lines[size_t(k)];
        lineBytes += VarintSize(quint64(r.contentBytes));
        const qint64 diff = (r.contentBytes >> (tail.width - 1)) - r.units;
        if (diff != 0) lineBytes += VarintSize(quint64(diff));
        // Never negative: no encoding gives more code units than code-unit-sized steps.
        const quint64 bit = quint64(1) << (k % 64);
        if (diff != 0) diffBits[size_t(k / 64)] |= bit;
        if (r.breakBytes == 2 * tail.width) crlfBits[size_t(k / 64)] |= bit;
        bytes += r.contentBytes + r.breakBytes;
        chars += r.units + 2;
    }
    // Writes the varints in the order Decode reads them.
    const auto writeLines = [&](unsigned char* out) {
        for (int k = 0; k < kLinesPerBlock; ++k) {
            const LineRecord& r = tail.lines[size_t(k)];
            out = PutVarint(out, quint64(r.contentBytes));
            if (diffBits[size_t(k / 64)] >> (k % 64) & 1)
                out = PutVarint(out, quint64((r.contentBytes >> (tail.width - 1)) - r.units));
        }
        return out;
    };
    if (!AddBlock(tail, crlfBits, diffBits, lineBytes, writeLines, bytes, chars)) return false;
    tail.lines[0] = tail.lines[kLinesPerBlock];
    tail.count = 1;
    return true;
}
