#pragma once

#include "BoundedRegex.h"
#include "HighlightRule.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

// What the rules make of one line: the whole-line rule that sets its colours, and the matches of
// the match-only rules, in rule order (a later rule is painted over an earlier one).
struct ColourSpan {
    qsizetype start = 0;  // UTF-16 code units from the line's start
    qsizetype length = 0;
    int rule = 0;
};

struct LineColours {
    int lineRule = -1;  // the first whole-line rule that matches, -1 for none
    std::vector<ColourSpan> spans;
    // A rule ran past its bound on this line: the rest of the line has no colour of that rule.
    bool cut = false;
    // The paint's budget was spent before every rule had its turn: worth evaluating again.
    bool partial = false;

    bool operator==(const LineColours&) const = default;
};

// A line is matched on its first 64 KiB of text at most.
inline constexpr qsizetype MatchedUnits = 32768;

// The rules compiled for matching, and the bounds on their work. Rules are matched under the
// program's bounds on a regular expression (BoundedRegex.h), so one call does a bounded amount of
// work, whatever the pattern and the line; a rule that reaches its bound stops for the rest of the
// line and is flagged, and is not run again in the same paint. A paint is also given a time
// budget, past which the lines left are reported partial (shown without colours until the next
// paint), so many costly rules on a full screen cannot hold the window either. For one thread.
class LineHighlighter {
public:
    LineHighlighter();
    ~LineHighlighter();
    LineHighlighter(const LineHighlighter&) = delete;
    LineHighlighter& operator=(const LineHighlighter&) = delete;

    // Compiles rules; a rule whose pattern does not compile never matches. Clears the flags.
    void SetRules(std::vector<HighlightRule> rules);
    const std::vector<HighlightRule>& Rules() const { return rules_; }

    // Starts a paint with budget (shared with the paint's other matching, or one of its own that
    // starts now), and every rule may run again.
    void BeginPaint(PaintBudget budget = {});
    // What the rules make of line (its first MatchedUnits only). Costs one bounded match per
    // whole-line rule until one matches, and a pass of each match-only rule.
    LineColours Colour(QStringView line);

    // Whether rule has ever reached its bound since the rules were set.
    bool Flagged(int rule) const;
    std::vector<bool> Flags() const { return flagged_; }

private:
    struct Compiled;

    std::vector<HighlightRule> rules_;
    std::vector<std::unique_ptr<Compiled>> compiled_;
    std::vector<bool> flagged_;
    std::vector<bool> blownThisPaint_;
    int linesThisPaint_ = 0;
    PaintBudget budget_;
};

// Why rule cannot be used, for the rules dialog: empty when its pattern compiles; else the
// reason and where in the pattern, or that the pattern is empty or too long to be saved.
QString RuleProblem(const HighlightRule& rule);
