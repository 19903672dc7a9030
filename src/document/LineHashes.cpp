#include "LineHashes.h"

#include <xxhash.h>

#include <algorithm>
#include <new>

quint32 LineHashOf(const char* data, qint64 size) {
    return quint32(XXH3_64bits(data, size_t(size)));
}

LineHasher::LineHasher(LineHashes& store, qint64 next)
    : store_(store), state_(XXH3_createState()), saved_(XXH3_createState()), hashed_(next) {
    if (state_ == nullptr || saved_ == nullptr) {
        XXH3_freeState(static_cast<XXH3_state_t*>(state_));
        XXH3_freeState(static_cast<XXH3_state_t*>(saved_));
        throw std::bad_alloc();
    }
}

LineHasher::~LineHasher() {
    XXH3_freeState(static_cast<XXH3_state_t*>(state_));
    XXH3_freeState(static_cast<XXH3_state_t*>(saved_));
}

void LineHasher::Continue(const char* data, qint64 size) {
    if (stopped_) return;
    auto* state = static_cast<XXH3_state_t*>(state_);
    if (!partial_) {
        XXH3_64bits_reset(state);
        partial_ = true;
    }
    XXH3_64bits_update(state, data, size_t(size));
}

bool LineHasher::Admits(qint64 line) {
    // A line out of order (never, from one scan) or past the room stops the run of hashes, and
    // the lines after it are not hashed at all: a long file's scan pays for its first lines only.
    if (stopped_ || line != hashed_ || line >= store_.hashes_.Capacity() || !store_.hashes_.Reserve(line + 1)) {
        stopped_ = true;
        partial_ = false;
        return false;
    }
    return true;
}

void LineHasher::Put(qint64 line, quint32 hash) {
    if (!Admits(line)) return;
    partial_ = false;
    store_.hashes_[line] = hash;
    ++hashed_;
}

void LineHasher::PutRun(qint64 line, const quint32* hashes, qint64 count) {
    if (count <= 0) return;
    // Past the room, the first ones are stored and the hashing stops at the rest.
    const qint64 fit = std::min(count, store_.hashes_.Capacity() - line);
    if (fit <= 0 || !Admits(line) || !store_.hashes_.Reserve(line + fit)) {
        stopped_ = true;
        partial_ = false;
        return;
    }
    std::copy(hashes, hashes + fit, store_.hashes_.Data() + line);
    partial_ = false;
    hashed_ = line + fit;
    if (fit < count) stopped_ = true;
}

void LineHasher::Close(qint64 line, const char* data, qint64 size) {
    if (!Admits(line)) return;
    quint32 hash;
    if (partial_) {
        auto* state = static_cast<XXH3_state_t*>(state_);
        XXH3_64bits_update(state, data, size_t(size));
        hash = quint32(XXH3_64bits_digest(state));
        partial_ = false;
    } else {
        hash = LineHashOf(data, size);
    }
    store_.hashes_[line] = hash;
    ++hashed_;
}

void LineHasher::Restart(qint64 next) {
    partial_ = false;
    stopped_ = false;
    hashed_ = next;
}

void LineHasher::CopyFrom(const LineHashes& other, qint64 count, qint64 next) {
    partial_ = false;
    stopped_ = false;
    count = std::min(count, store_.hashes_.Capacity());
    if (count > 0 && !store_.hashes_.Reserve(count)) count = 0;
    if (count > 0) std::copy(other.hashes_.Data(), other.hashes_.Data() + count, store_.hashes_.Data());
    hashed_ = count;
    // Lines between the copied ones and next have no hash: nothing after them is stored.
    if (count != next) stopped_ = true;
}

void LineHasher::Stop() {
    stopped_ = true;
}

void LineHasher::Save() {
    XXH3_copyState(static_cast<XXH3_state_t*>(saved_), static_cast<const XXH3_state_t*>(state_));
    savedPartial_ = partial_;
    savedStopped_ = stopped_;
    savedHashed_ = hashed_;
}

void LineHasher::Restore() {
    XXH3_copyState(static_cast<XXH3_state_t*>(state_), static_cast<const XXH3_state_t*>(saved_));
    partial_ = savedPartial_;
    stopped_ = savedStopped_;
    hashed_ = savedHashed_;
}
