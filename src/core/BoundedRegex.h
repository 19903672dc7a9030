#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

// The bounds on every regular expression the program matches (the colouring rules, find's marks
// and its search through the file). QRegularExpression sets none that a caller can choose, and
// PCRE2's own defaults let a nested quantifier such as (a+)+$ backtrack for a second or more on
// one line: a match that reaches this many backtracking steps gives up, a few milliseconds of
// work and far above what any sensible pattern needs on a line.
inline constexpr uint32_t RegexMatchLimit = 100000;
// The backtracking memory of one match, in KiB (the interpreter's; the JIT's is its stack).
inline constexpr uint32_t RegexHeapLimitKiB = 8192;
// The machine stack the JIT may grow to for one match, in bytes: as large as QRegularExpression
// makes its own, so that a deep match gives up where it does there.
inline constexpr size_t RegexJitStackBytes = 512 * 1024;

// How one bounded match ended.
enum class MatchEnd {
    Found,
    None,
    GaveUp,  // a bound was reached: whether there is a match is not known
};

struct RegexOptions {
    bool caseless = false;
    // ^ and $ match at every line's ends.
    bool multiline = false;
    // \w, \d, \b and the POSIX classes know every script, not ASCII alone (PCRE2_UCP).
    bool unicodeClasses = false;
};

// A regular expression compiled with PCRE2 for UTF-16 text (always in UTF mode, with the JIT
// where the library has one). The compiled code is shared by copies and is never changed, so any
// number of threads may match it at once, each with a RegexMatch of its own.
class BoundedRegex {
public:
    // An expression that matches nothing.
    BoundedRegex() = default;
    // Compiles pattern; when it does not compile, IsValid() is false and Error() and
    // ErrorOffset() say why and where (in UTF-16 code units of pattern).
    BoundedRegex(QStringView pattern, RegexOptions options);

    bool IsValid() const { return code_ != nullptr; }
    const QString& Error() const { return error_; }
    qsizetype ErrorOffset() const { return errorOffset_; }

private:
    friend class RegexMatch;
    struct Code;
    std::shared_ptr<const Code> code_;
    QString error_;
    qsizetype errorOffset_ = -1;
};

// What one thread needs to match a BoundedRegex under the bounds above: match data and a match
// context. Made for one expression; for one thread. Throws std::bad_alloc when PCRE2 cannot have
// the memory.
class RegexMatch {
public:
    explicit RegexMatch(const BoundedRegex& regex);
    ~RegexMatch();
    RegexMatch(const RegexMatch&) = delete;
    RegexMatch& operator=(const RegexMatch&) = delete;

    // The first match in subject that starts at or after from: Found with [*start, *end), None,
    // or GaveUp when a bound was reached first. subject must be valid UTF-16 (no lone
    // surrogates: PCRE2 is spared its own check of the whole subject at every call). Costs at
    // most the bounds, for each place a match is tried from.
    MatchEnd Find(QStringView subject, qsizetype from, qsizetype* start, qsizetype* end);

    // A callout (?C1) in the pattern asks accept whether the match so far, from start to position
    // in subject, may go on; without one a callout always may.
    using Accept = bool (*)(QStringView subject, qsizetype start, qsizetype position);
    void SetCallout(Accept accept);

private:
    struct State;
    std::shared_ptr<const BoundedRegex::Code> code_;
    std::unique_ptr<State> state_;
};

// The time one paint may spend matching (20 ms), counted from when the budget was made; copies
// keep the same start, so consumers given copies of one budget share it. Lines past it wait for
// the next paint, so many costly expressions on a full screen cannot hold the window.
class PaintBudget {
public:
    // Starts now.
    PaintBudget();
    // Whether the time is spent.
    bool Spent() const;

private:
    QElapsedTimer started_;
};
