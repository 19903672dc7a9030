#pragma once

#include "BoundedRegex.h"

#include <QString>
#include <QStringView>

#include <vector>

// What the user looks for: a needle, plain or a regular expression (QRegularExpression's
// syntax), matched with or without regard to case.
struct FindQuery {
    QString needle;
    bool matchCase = false;
    bool regex = false;

    bool operator==(const FindQuery&) const = default;
};

// A match within one line: where it starts in the line and how long it is, in UTF-16 code
// units.
struct LineMatch {
    qint64 start = 0;
    qint64 length = 0;

    bool operator==(const LineMatch&) const = default;
};

// After a regular expression gave up on a line, lines are matched one by one until this many in a
// row have not.
inline constexpr qint64 kLinesAloneAfterGivingUp = 64;

// A match of a whole text gave up somewhere from at on: the lines from at's on are matched alone
// (matchLine(lineStart, lineEnd, from) matches a line from an offset into it and says whether it
// matched it whole, without giving up) until one gives up alone, and past it while lines go on
// giving up, so that each line costs its bound once, not once more for the rest of the text.
// Returns where the match of the whole text goes on. The three others find a line's start, its end
// (before its break), and the start of the line after it, in the text's own offsets.
template <typename LineStartOf, typename LineEndOf, typename NextLine, typename MatchLine>
qint64 MatchLinesAloneAfterGivingUp(qint64 at, qint64 size, LineStartOf lineStartOf, LineEndOf lineEndOf,
                                    NextLine nextLine, MatchLine matchLine) {
    bool passed = false;
    qint64 calm = 0;
    for (qint64 lineStart = lineStartOf(at), from = at; at <= size; lineStart = from = at) {
        const qint64 lineEnd = lineEndOf(lineStart);
        const bool whole = matchLine(lineStart, lineEnd, from - lineStart);
        at = nextLine(lineEnd);
        if (!whole) {
            passed = true;
            calm = 0;
        } else if (passed && ++calm >= kLinesAloneAfterGivingUp) {
            break;
        }
    }
    return at;
}

// A query made ready to match text as the view shows it. Matches never span a line break (CR,
// LF or CR LF), so a pattern such as "a\s+b" finds nothing across two lines, and ^ and $ match at
// the ends of every line. Empty matches do not count (a pattern that only matches nothing finds
// nothing), and matches do not overlap: each search goes on after the end of the match before.
// Without match case, an ASCII letter matches its other case, and any other character one that
// folds to the same character, but never an ASCII one (so the Kelvin sign is no "k": a needle of
// ASCII can then be searched for in the file's bytes). A regular expression is matched under the
// program's bounds (BoundedRegex.h): a line on which it gives up is matched no further, and the
// search goes on at the next line. Copies are cheap, and one matcher may be used on several
// threads at once.
class LineMatcher {
public:
    // A matcher that finds nothing.
    LineMatcher() = default;
    // Compiles query. A regular expression that does not compile leaves a matcher that finds
    // nothing and tells why in Error().
    explicit LineMatcher(const FindQuery& query);

    const FindQuery& Query() const { return query_; }
    // Whether it can find anything (a non-empty needle that compiled).
    bool IsUsable() const { return usable_; }
    // Why the regular expression did not compile (empty when it did or is none), and the
    // position in the needle where the problem lies (-1 when none).
    const QString& Error() const { return error_; }
    qint64 ErrorOffset() const { return errorOffset_; }

    // Every match in text (one or more lines), in order. Costs a pass over text.
    std::vector<LineMatch> Matches(QStringView text) const;
    // Appends every match in text (one or more lines) to *into and returns how many there are
    // (only the count when into is null). A line on which the expression gave up keeps the
    // matches found before it did and adds one to *gaveUp when given. Costs a pass over text, and
    // at most the bounds for each place a match is tried from.
    qint64 Scan(QStringView text, std::vector<LineMatch>* into, qint64* gaveUp = nullptr) const;

    // How a character of the text compares without match case (see above).
    static char16_t Fold(char16_t unit);

private:
    FindQuery query_;
    bool usable_ = false;
    QString error_;
    qint64 errorOffset_ = -1;
    BoundedRegex expression_;
    QString folded_;  // the needle, folded, without match case
};
