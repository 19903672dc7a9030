/*
 * Serves reads of a document's loaded bytes from a few verified blocks. Read splits [from, to) at
 * block boundaries and asks Block for each one. Block returns a kept block, or reads, checks and
 * keeps a new one, evicting the least recently used by a rising counter.
 */
#include "ByteCache.h"

#include <algorithm>

namespace {

constexpr size_t kBlocksKept = 16;

}  // namespace

const QByteArray* ByteCache::Block(const ByteSource& source, const Fingerprints& fingerprints,
                                   const FingerprintTail& tail, qint64 loadedSize, qint64 block) {
    // clock_ rises on every call, so the smallest used value is the block touched longest ago.
    ++clock_;
    for (Kept& kept : kept_) {
        if (kept.block == block) {
            kept.used = clock_;
            return &kept.bytes;
        }
    }
    const qint64 start = block * kFingerprintBlock;
    // The last block may be short: loadedSize minus its start. A block at or past loadedSize gives
    // size <= 0 and no bytes.
    const qint64 size = qMin(kFingerprintBlock, loadedSize - start);
    if (size <= 0) return nullptr;
    QByteArray bytes(size, Qt::Uninitialized);
    // A short read is treated like a failed one, and nothing is kept.
    if (source.ReadAt(start, bytes.data(), size) != size) return nullptr;
    if (!fingerprints.Matches(tail, block, bytes.constData(), size)) return nullptr;
    if (kept_.size() >= kBlocksKept) {
        kept_.erase(
            std::min_element(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) { return a.used < b.used; }));
    }
    kept_.push_back({block, std::move(bytes), clock_});
    return &kept_.back().bytes;
}

bool ByteCache::Read(const ByteSource& source, const Fingerprints& fingerprints, const FingerprintTail& tail,
                     qint64 loadedSize, qint64 from, qint64 to, QByteArray* into) {
    into->clear();
    if (to <= from) return true;
    if (to > loadedSize) return false;
    into->reserve(to - from);
    for (qint64 at = from; at < to;) {
        const qint64 block = at / kFingerprintBlock;
        const QByteArray* bytes = Block(source, fingerprints, tail, loadedSize, block);
        if (bytes == nullptr) {
            // A failed block empties into, so false never leaves part of the range behind.
            into->clear();
            return false;
        }
        const qint64 inBlock = at - block * kFingerprintBlock;
        // Only the first block is entered partway: with block size B, from = B + 10 takes B - 10
        // bytes from block 1, then the next block from its start.
        const qint64 take = qMin(to - at, bytes->size() - inBlock);
        into->append(bytes->constData() + inBlock, take);
        at += take;
    }
    return true;
}
