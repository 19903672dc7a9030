/*
 * Hashes a document's bytes in fixed blocks with XXH3 and keeps one 64-bit hash per whole block in
 * a preallocated array, plus a tail that describes the trailing partial block. A FingerprintWriter
 * fills the store in file order: aligned whole blocks are hashed in one call, and other bytes go
 * through a streaming state until a block fills. Tail() gives the snapshot that readers pass to
 * Matches or Stored, so they only read blocks finished before it was taken.
 */
#include "Fingerprints.h"

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// The library's entry points that pick the widest vector unit the processor has (AVX2 hashes
// more than twice as fast as the SSE2 baseline the library is built for).
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <new>

quint64 Fingerprint(const char* data, qint64 size) {
    return XXH3_64bits(data, size_t(size));
}

// Room for maxBytes / kFingerprintBlock whole blocks plus two; for example, 100 KiB with 64 KiB
// blocks gives 1 + 2 = 3 entries.
Fingerprints::Fingerprints(qint64 maxBytes) : hashes_(maxBytes / kFingerprintBlock + 2) {}

bool Fingerprints::Matches(const FingerprintTail& tail, qint64 block, const char* data, qint64 size) const {
    if (block < tail.blocks) return size == kFingerprintBlock && Fingerprint(data, size) == hashes_[block];
    // The block at tail.blocks is the partial one, so the read must have exactly its loaded size;
    // with partialSize 0 only an empty read matches.
    if (block == tail.blocks) return size == tail.partialSize && Fingerprint(data, size) == tail.partial;
    return false;
}

std::optional<quint64> Fingerprints::Stored(const FingerprintTail& tail, qint64 block) const {
    if (block >= 0 && block < tail.blocks) return hashes_[block];
    // An empty partial block has no stored fingerprint.
    if (block == tail.blocks && tail.partialSize > 0) return tail.partial;
    return std::nullopt;
}

FingerprintWriter::FingerprintWriter(Fingerprints& store, const FingerprintTail& tail)
    : store_(store), tail_(tail), state_(XXH3_createState()) {
    if (state_ == nullptr) throw std::bad_alloc();
    XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
    // The partial block always restarts empty, whatever tail held, which is why its bytes must be
    // added again.
    tail_.partialSize = 0;
    tail_.partial = Fingerprint(nullptr, 0);
}

FingerprintWriter::~FingerprintWriter() {
    XXH3_freeState(static_cast<XXH3_state_t*>(state_));
}

void FingerprintWriter::CopyFrom(const Fingerprints& other, qint64 blocks) {
    if (!store_.hashes_.Reserve(blocks) || blocks > store_.hashes_.Capacity()) throw std::bad_alloc();
    std::copy(other.hashes_.Data(), other.hashes_.Data() + blocks, store_.hashes_.Data());
    tail_.blocks = blocks;
}

bool FingerprintWriter::Add(const char* data, qint64 size) {
    auto* state = static_cast<XXH3_state_t*>(state_);
    while (size > 0) {
        const qint64 room = kFingerprintBlock - tail_.partialSize;
        // A one-shot hash of a full block equals the streamed digest of the same bytes, so both
        // paths store the same value.
        if (tail_.partialSize == 0 && size >= kFingerprintBlock) {
            // A whole block in one piece: hashed at once, without the streaming state.
            if (!store_.hashes_.Reserve(tail_.blocks + 1) || tail_.blocks + 1 > store_.hashes_.Capacity()) return false;
            store_.hashes_[tail_.blocks++] = Fingerprint(data, kFingerprintBlock);
            data += kFingerprintBlock;
            size -= kFingerprintBlock;
            continue;
        }
        // With 60 KiB open and 10 KiB given, 4 KiB closes the block and the other 6 KiB start a
        // new partial one.
        const qint64 take = qMin(room, size);
        XXH3_64bits_update(state, data, size_t(take));
        tail_.partialSize += take;
        data += take;
        size -= take;
        if (tail_.partialSize == kFingerprintBlock) {
            if (!store_.hashes_.Reserve(tail_.blocks + 1) || tail_.blocks + 1 > store_.hashes_.Capacity()) return false;
            store_.hashes_[tail_.blocks++] = XXH3_64bits_digest(state);
            XXH3_64bits_reset(state);
            tail_.partialSize = 0;
        }
    }
    return true;
}

bool FingerprintWriter::AddWhole(const quint64* hashes, qint64 count) {
    if (count <= 0) return true;
    // On failure nothing is written and the tail is unchanged.
    if (tail_.partialSize != 0 || tail_.blocks + count > store_.hashes_.Capacity() ||
        !store_.hashes_.Reserve(tail_.blocks + count))
        return false;
    std::copy(hashes, hashes + count, store_.hashes_.Data() + tail_.blocks);
    tail_.blocks += count;
    return true;
}

FingerprintTail FingerprintWriter::Tail() const {
    FingerprintTail tail = tail_;
    // Taking a digest leaves the streaming state usable, so Add can go on after Tail().
    tail.partial =
        tail_.partialSize > 0 ? XXH3_64bits_digest(static_cast<XXH3_state_t*>(state_)) : Fingerprint(nullptr, 0);
    return tail;
}
