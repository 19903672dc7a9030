#pragma once

#include "RewriteMap.h"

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
    // Marks exactly lines (any order, repeats allowed) that lie in [0, lineCount); the rest are
    // passed over, so marks kept for a file that has since shrunk cannot point past its end.
    // O(marks log marks).
    void Assign(std::vector<qint64> lines, qint64 lineCount);
    // A rewrite kept the old lines as map says: each mark follows its line, and a mark on a line
    // the rewrite dropped or changed is dropped. An append needs nothing: lines keep their
    // numbers. O(marks log middle).
    void Rewritten(const RewriteMap& map);

private:
    std::vector<qint64> lines_;
};
