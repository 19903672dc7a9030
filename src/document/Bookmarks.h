#pragma once

#include <QtGlobal>

#include <vector>

// The lines the user marked by hand, to come back to them. Kept as the sorted marked line numbers
// only, so a file of millions of lines with a few marks costs a few words.
class Bookmarks {
public:
    // Marks line, or unmarks it when it was marked; returns whether it is marked now.
    // O(marks).
    bool Toggle(qint64 line);
    // Whether line is marked. O(log marks).
    bool Contains(qint64 line) const;
    // The first marked line after line, wrapping to the first mark; -1 when there is none.
    // O(log marks).
    qint64 Next(qint64 line) const;
    // The last marked line before line, wrapping to the last mark; -1 when there is none.
    // O(log marks).
    qint64 Previous(qint64 line) const;
    // The marked lines, ascending.
    const std::vector<qint64>& Lines() const { return lines_; }
    bool Empty() const { return lines_.empty(); }
    // No marks.
    void Clear() { lines_.clear(); }

private:
    std::vector<qint64> lines_;
};
