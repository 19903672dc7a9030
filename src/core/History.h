#pragma once

#include <QString>
#include <QStringList>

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

    // Stores path at index (0 ... 9) as it is, without reordering anything; it counts as not
    // opened (see Opened). Constant time.
    void Set(int index, const QString& path);

    // Puts path at the front. When path is already listed at i (first exact match), entries
    // i-1 ... 0 move one place down and entries after i stay; when it is not listed, every entry
    // moves one place down and the old last entry is dropped. Found at 0 changes nothing, which
    // also covers an empty path on an empty list. At most ten string comparisons and moves.
    // path counts as opened from then on.
    void Update(const QString& path);

    // The entries that Update put at the front (and that are still listed), most recent first:
    // the files this run opened, as opposed to those it loaded. Empty entries are left out.
    QStringList Opened() const;

    // The menu caption of slot k: the entry followed by "(&k)", so the digit is its access key.
    QString Caption(int k) const;

    // Whether the menu entry of slot k is shown: exactly when the slot holds a path.
    bool Visible(int k) const;

    // Fills the list from the stored values in slot order: non-empty values close up towards
    // index 0 keeping their order, empty ones are skipped, and the slots after the last stored
    // value keep what they held before. The values loaded count as not opened. Ten moves at most.
    void LoadCompacted(const std::array<QString, Size>& stored);

private:
    std::array<QString, Size> entries_;
    // Whether the entry in the same slot was put at the front by Update; moves with it.
    std::array<bool, Size> opened_{};
};

// The list to save when the settings file holds stored by then, so that another window's save
// since this run read the file is not lost: first the files this run opened (opened, most
// recent first), then the stored entries in their order, which hold what the other window used
// after this run read them, then the rest of this run's own list; each path once, no empty
// entries, the first ten kept, free slots after them. At most a hundred comparisons each way.
std::array<QString, History::Size> MergedHistory(const QStringList& opened,
                                                 const std::array<QString, History::Size>& stored,
                                                 const std::array<QString, History::Size>& own);
