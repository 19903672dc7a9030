#pragma once

#include <QtGlobal>

// A range of address space reserved once and made writable as it fills, so that whatever lives in
// it never moves: a document can grow by a kilobyte without copying the gigabyte before it, and a
// reader on another thread keeps valid pointers into the part it already sees. Pages cost memory
// only once they are written.
class ReservedRegion {
public:
    // Reserves capacity bytes of address space (nothing is committed yet). Throws std::bad_alloc
    // when the system refuses the reservation.
    explicit ReservedRegion(qint64 capacity);
    // Returns the range to the system; a large one is unmapped on a helper thread so that dropping
    // a huge document never stalls the caller.
    ~ReservedRegion();

    ReservedRegion(const ReservedRegion&) = delete;
    ReservedRegion& operator=(const ReservedRegion&) = delete;

    // Makes at least the first bytes writable. Returns false when bytes exceeds Capacity() or the
    // system refuses. Costs one system call when the committed part has to grow, nothing otherwise.
    bool Commit(qint64 bytes);

    char* Data() const { return data_; }
    qint64 Capacity() const { return capacity_; }
    qint64 Committed() const { return committed_; }

private:
    char* data_ = nullptr;
    qint64 capacity_ = 0;
    qint64 committed_ = 0;
};

// A typed view of a ReservedRegion for plain records (no constructors run).
template <typename T>
class ReservedArray {
public:
    explicit ReservedArray(qint64 capacity) : region_(capacity * qint64(sizeof(T))) {}

    // Makes room for at least count records; false when that passes the capacity.
    bool Reserve(qint64 count) { return region_.Commit(count * qint64(sizeof(T))); }
    qint64 Room() const { return region_.Committed() / qint64(sizeof(T)); }
    qint64 Capacity() const { return region_.Capacity() / qint64(sizeof(T)); }

    T* Data() const { return reinterpret_cast<T*>(region_.Data()); }
    T& operator[](qint64 i) const { return Data()[i]; }

private:
    ReservedRegion region_;
};
