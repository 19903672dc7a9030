#pragma once

#include "ReservedRegion.h"

#include <QtGlobal>

#include <memory>
#include <optional>

// Files are fingerprinted in blocks of this many bytes, at multiples of it from the start. The
// fuzzing build makes them a few bytes long (a power of two), so that its short inputs cross them.
#ifdef KELMORA_FINGERPRINT_BLOCK
inline constexpr qint64 kFingerprintBlock = KELMORA_FINGERPRINT_BLOCK;
#else
inline constexpr qint64 kFingerprintBlock = qint64(64) << 10;
#endif
static_assert(kFingerprintBlock > 0 && (kFingerprintBlock & (kFingerprintBlock - 1)) == 0,
              "a whole number of blocks fills each chunk a load reads");

// The xxHash (XXH3, 64 bits) of bytes.
quint64 Fingerprint(const char* data, qint64 size);

// What a reader sees of a document's fingerprints: how many whole blocks are stored, and the
// fingerprint of the bytes after them (the loaded part of the last block, when there is one).
struct FingerprintTail {
    qint64 blocks = 0;
    qint64 partialSize = 0;
    quint64 partial = 0;
};

// Fingerprints of every block of a document's bytes, in storage that never moves, so a writer on
// another thread can add blocks past the tail readers see.
class Fingerprints {
public:
    // Room for the blocks of a file of up to maxBytes bytes. Throws std::bad_alloc.
    explicit Fingerprints(qint64 maxBytes);

    // Whether size bytes read at block (its start) match what was loaded, as tail describes it.
    bool Matches(const FingerprintTail& tail, qint64 block, const char* data, qint64 size) const;
    // The fingerprint of block as tail describes it, or nullopt past its end.
    std::optional<quint64> Stored(const FingerprintTail& tail, qint64 block) const;

private:
    friend class FingerprintWriter;
    ReservedArray<quint64> hashes_;
};

// Takes a document's bytes in file order on one thread and records their fingerprints.
class FingerprintWriter {
public:
    // Continues fingerprints after tail; the bytes of tail's partial block must be given again
    // first (Add from the block's start).
    FingerprintWriter(Fingerprints& store, const FingerprintTail& tail);
    ~FingerprintWriter();
    FingerprintWriter(const FingerprintWriter&) = delete;
    FingerprintWriter& operator=(const FingerprintWriter&) = delete;

    // Takes the first blocks whole-block fingerprints of other, before any byte is added.
    void CopyFrom(const Fingerprints& other, qint64 blocks);
    // The next size bytes. False when the store is full.
    bool Add(const char* data, qint64 size);
    // The next whole blocks, hashed elsewhere (Fingerprint), when no partial block is open
    // (PartialSize() == 0). False when the store is full.
    bool AddWhole(const quint64* hashes, qint64 count);
    // Bytes of the open partial block.
    qint64 PartialSize() const { return tail_.partialSize; }
    // What readers should see once these bytes are shown.
    FingerprintTail Tail() const;

private:
    Fingerprints& store_;
    FingerprintTail tail_;
    void* state_;  // XXH3 state of the partial block
};
