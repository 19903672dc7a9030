#pragma once

#include "ReservedRegion.h"

#include <QtGlobal>

#include <span>

// The 32-bit hash of a line's text bytes (its line break not included) that a rewrite's line diff
// compares. Four bytes a line is what the diff needs to tell lines apart in a middle part of some
// thousands of lines; the rare collision only leaves one changed line unmarked.
quint32 LineHashOf(const char* data, qint64 size);

// The hashes of a document's closed lines, by line number, in storage that never moves, so a
// builder on another thread can add lines past the ones readers see.
class LineHashes {
public:
    // Room for the hashes of up to maxLines lines; past that a document simply has no more hashes
    // (its later lines are diffed as changed). Throws std::bad_alloc.
    explicit LineHashes(qint64 maxLines) : hashes_(maxLines) {}

    // The hash of closed line line, which must be below what the reader's view says is hashed.
    quint32 At(qint64 line) const { return hashes_[line]; }
    // The first count hashes, all stored.
    std::span<const quint32> First(qint64 count) const { return {hashes_.Data(), size_t(count)}; }

private:
    friend class LineHasher;
    ReservedArray<quint32> hashes_;
};

// Hashes a document's lines as a scan closes them, on the scanning thread. A line that spans
// several scan windows is hashed piece by piece, to the same value as in one piece.
class LineHasher {
public:
    // Writes into store from line next on; the open line starts with no bytes seen.
    LineHasher(LineHashes& store, qint64 next);
    ~LineHasher();
    LineHasher(const LineHasher&) = delete;
    LineHasher& operator=(const LineHasher&) = delete;

    // The open line's next bytes, not its last ones.
    void Continue(const char* data, qint64 size);
    // Closes line line with its last bytes (all of them when none came through Continue).
    void Close(qint64 line, const char* data, qint64 size);
    // Closes line line, none of whose bytes came through Continue, with the hash of its bytes
    // (LineHashOf), found elsewhere.
    void Put(qint64 line, quint32 hash);
    // Puts the count hashes at hashes for the lines from line on, none of whose bytes came
    // through Continue.
    void PutRun(qint64 line, const quint32* hashes, qint64 count);
    // Forgets the open line's bytes and writes from line next on.
    void Restart(qint64 next);
    // Writes nothing more: the open line's first bytes could not be had.
    void Stop();
    // Takes the first count hashes of other, then writes from line next on (a gap when count is
    // less than next stops the hashes there).
    void CopyFrom(const LineHashes& other, qint64 count, qint64 next);

    // Whether closing line line would store its hash: it is the next one, and there is room.
    bool Takes(qint64 line) const { return !stopped_ && line == hashed_ && line < store_.hashes_.Capacity(); }

    // Lines hashed without a gap from the store's start: what readers may rely on. A line closed
    // out of turn (after a gap) stops the hashing for good.
    qint64 Hashed() const { return hashed_; }

    // Remembers what has been seen, and goes back to it: for a scan that is taken back and done
    // again by other rules.
    void Save();
    void Restore();

private:
    // Whether line may be stored now; stops the hashing for good when not.
    bool Admits(qint64 line);

    LineHashes& store_;
    void* state_;  // XXH3 streaming state of the open line
    void* saved_;
    bool partial_ = false;
    bool stopped_ = false;
    bool savedPartial_ = false;
    bool savedStopped_ = false;
    qint64 hashed_;
    qint64 savedHashed_ = 0;
};
