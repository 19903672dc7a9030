#pragma once

#include <QString>

#include <array>

// The ten most recently watched files, index 0 the most recent. An empty string is a free slot.
// Entries are compared as exact texts: no case folding and no path normalisation, so "/A.txt"
// and "/a.txt" are two entries.
class History {
public:
    static constexpr int Size = 10;

    // Ten free slots.
    History() = default;

    // The entry at index (0 ... 9; anything else is a programming error). Constant time.
    const QString& operator[](int index) const;

    // Stores path at index (0 ... 9) as it is, without reordering anything. Constant time.
    void Set(int index, const QString& path);

    // Puts path at the front. When path is already listed at i (first exact match), entries
    // i-1 ... 0 move one place down and entries after i stay; when it is not listed, every entry
    // moves one place down and the old last entry is dropped. Found at 0 changes nothing, which
    // also covers an empty path on an empty list. At most ten string comparisons and moves.
    void Update(const QString& path);

    // The menu caption of slot k: the entry followed by "(&k)", so the digit is its access key.
    QString Caption(int k) const;

    // Whether the menu entry of slot k is shown: exactly when the slot holds a path.
    bool Visible(int k) const;

    // Fills the list from the stored values in slot order: non-empty values close up towards
    // index 0 keeping their order, empty ones are skipped, and the slots after the last stored
    // value keep what they held before. Ten moves at most.
    void LoadCompacted(const std::array<QString, Size>& stored);

private:
    std::array<QString, Size> entries_;
};
