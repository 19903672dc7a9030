#include "LineIndex.h"

#include <algorithm>
#include <atomic>

namespace {

// A varint needs at most this many bytes for a 64-bit value.
constexpr qint64 kMaxVarint = 10;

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
    // than n / kLinesPerBlock blocks.
    : budget_(budget), blocks_(budget / kLinesPerBlock + 1), stream_(budget) {
    static std::atomic<quint64> serials{0};
    serial_ = ++serials;
}

qint64 LineIndex::ReservedBytes(qint64 budget) {
    return budget + (budget / kLinesPerBlock + 1) * qint64(sizeof(IndexBlock));
}

const LineIndex::Decoded& LineIndex::Decode(const IndexTail& tail, qint64 block) const {
    thread_local Decoded decoded_;
    if (decoded_.owner == serial_ && decoded_.block == block) return decoded_;
    const IndexBlock& header = blocks_[block];
    decoded_.owner = serial_;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(stream_.Data()) + header.streamOffset;
    decoded_.block = block;
    qint64 byte = header.byteBase;
    qint64 chars = header.charBase;
    for (int k = 0; k < kLinesPerBlock; ++k) {
        decoded_.byteStart[size_t(k)] = byte;
        decoded_.charStart[size_t(k)] = chars;
        quint64 content = 0;
        in = GetVarint(in, &content);
        quint64 diff = 0;
        if (header.diffBits >> k & 1) in = GetVarint(in, &diff);
        LineRecord& r = decoded_.records[size_t(k)];
        r.contentBytes = qint64(content);
        r.units = (qint64(content) >> (tail.width - 1)) - qint64(diff);
        r.breakBytes = tail.width * ((header.crlfBits >> k & 1) ? 2 : 1);
        byte += r.contentBytes + r.breakBytes;
        chars += r.units + 2;
    }
    decoded_.byteStart[kLinesPerBlock] = byte;
    decoded_.charStart[kLinesPerBlock] = chars;
    return decoded_;
}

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

template <typename Length, typename BlockBase, typename Starts>
LineNumber LineIndex::Find(const IndexTail& tail, qint64 value, qint64 tailBase, Length length, BlockBase blockBase,
                           Starts starts) const {
    if (tail.blocks == 0 || value >= tailBase) {
        qint64 at = tailBase;
        int k = 0;
        while (k + 1 < tail.count && at + length(tail.lines[size_t(k)]) <= value) {
            at += length(tail.lines[size_t(k)]);
            ++k;
        }
        return LineNumber(tail.blocks * kLinesPerBlock + k);
    }
    const IndexBlock* begin = blocks_.Data();
    const IndexBlock* after = std::upper_bound(begin, begin + tail.blocks, value,
                                               [&](qint64 v, const IndexBlock& b) { return v < blockBase(b); });
    const qint64 block = after == begin ? 0 : (after - begin) - 1;
    const auto* first = starts(Decode(tail, block)).data();
    const qint64 k = std::upper_bound(first, first + kLinesPerBlock, value) - first - 1;
    return LineNumber(block * kLinesPerBlock + std::max<qint64>(0, k));
}

LineNumber LineIndex::LineOfChar(const IndexTail& tail, CharOffset offset) const {
    return Find(
        tail, offset.get(), tail.charBase, [](const LineRecord& r) { return r.units + 2; },
        [](const IndexBlock& b) { return b.charBase; }, [](const Decoded& d) -> const auto& { return d.charStart; });
}

LineNumber LineIndex::LineOfByte(const IndexTail& tail, ByteOffset byte) const {
    return Find(
        tail, byte.get(), tail.byteBase, [](const LineRecord& r) { return r.contentBytes + r.breakBytes; },
        [](const IndexBlock& b) { return b.byteBase; }, [](const Decoded& d) -> const auto& { return d.byteStart; });
}

bool LineIndex::Append(IndexTail& tail, const LineRecord& record) {
    tail.lines[size_t(tail.count++)] = record;
    // One more than a block: the first kLinesPerBlock are final now.
    if (tail.count == kLinesPerBlock + 1) return Encode(tail);
    return true;
}

void EncodedLines::Clear(int unitWidth) {
    width = unitWidth;
    count = 0;
    records.clear();
    stream.clear();
    streamEnd.clear();
    crlfBits.clear();
    diffBits.clear();
    byteAt.assign(1, 0);
    charAt.assign(1, 0);
}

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
    records.push_back(record);
    byteAt.push_back(quint32(byteAt.back() + record.contentBytes + record.breakBytes));
    charAt.push_back(quint32(charAt.back() + record.units + 2));
    ++count;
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

}  // namespace

bool LineIndex::AppendRun(IndexTail& tail, const EncodedLines& run) {
    qint64 i = 0;
    while (i < run.count) {
        // The tail's one plain line is the run's line before i: the block it begins, if the run
        // holds it whole and a line after it, is copied in as it stands.
        if (tail.count != 1 || i == 0 || i + kLinesPerBlock - 1 >= run.count) {
            if (!Append(tail, run.records[size_t(i)])) return false;
            ++i;
            continue;
        }
        const qint64 first = i - 1;
        const qint64 last = first + kLinesPerBlock;  // the next plain line
        const qint64 from = first == 0 ? 0 : run.streamEnd[size_t(first - 1)];
        const qint64 size = run.streamEnd[size_t(last - 1)] - from;
        if (!blocks_.Reserve(tail.blocks + 1) || tail.blocks + 1 > blocks_.Capacity()) return false;
        if (!stream_.Commit(tail.streamSize + size)) return false;
        if ((tail.blocks + 1) * qint64(sizeof(IndexBlock)) + tail.streamSize + size > budget_) return false;
        IndexBlock header;
        header.byteBase = tail.byteBase;
        header.charBase = tail.charBase;
        header.streamOffset = tail.streamSize;
        header.crlfBits = BitsFrom(run.crlfBits, first);
        header.diffBits = BitsFrom(run.diffBits, first);
        std::copy(run.stream.data() + from, run.stream.data() + from + size,
                  reinterpret_cast<unsigned char*>(stream_.Data()) + tail.streamSize);
        blocks_[tail.blocks] = header;
        ++tail.blocks;
        tail.streamSize += size;
        tail.byteBase += run.byteAt[size_t(last)] - run.byteAt[size_t(first)];
        tail.charBase += run.charAt[size_t(last)] - run.charAt[size_t(first)];
        tail.lines[0] = run.records[size_t(last)];
        tail.count = 1;
        i = last + 1;
    }
    return true;
}

bool LineIndex::Encode(IndexTail& tail) {
    if (!blocks_.Reserve(tail.blocks + 1) || tail.blocks + 1 > blocks_.Capacity()) return false;
    if (!stream_.Commit(tail.streamSize + kMaxVarint * 2 * kLinesPerBlock)) return false;
    IndexBlock header;
    header.byteBase = tail.byteBase;
    header.charBase = tail.charBase;
    header.streamOffset = tail.streamSize;
    unsigned char* out = reinterpret_cast<unsigned char*>(stream_.Data()) + tail.streamSize;
    unsigned char* const start = out;
    qint64 byte = tail.byteBase;
    qint64 chars = tail.charBase;
    for (int k = 0; k < kLinesPerBlock; ++k) {
        const LineRecord& r = tail.lines[size_t(k)];
        out = PutVarint(out, quint64(r.contentBytes));
        const qint64 diff = (r.contentBytes >> (tail.width - 1)) - r.units;
        if (diff != 0) {
            header.diffBits |= quint64(1) << k;
            // Never negative: no encoding gives more code units than code-unit-sized steps.
            out = PutVarint(out, quint64(diff));
        }
        if (r.breakBytes == 2 * tail.width) header.crlfBits |= quint64(1) << k;
        byte += r.contentBytes + r.breakBytes;
        chars += r.units + 2;
    }
    const qint64 streamSize = tail.streamSize + (out - start);
    // The reservations are whole pages; the budget itself is exact.
    if ((tail.blocks + 1) * qint64(sizeof(IndexBlock)) + streamSize > budget_) return false;
    blocks_[tail.blocks] = header;
    ++tail.blocks;
    tail.streamSize = streamSize;
    tail.byteBase = byte;
    tail.charBase = chars;
    tail.lines[0] = tail.lines[kLinesPerBlock];
    tail.count = 1;
    return true;
}
