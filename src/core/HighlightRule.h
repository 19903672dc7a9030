#pragma once

#include <QString>

#include <vector>

// A colour a rule gives text or background: none, an exact colour, or one of three soft tones
// that the view mixes from the palette, so that the rules shipped on a first run read well on a
// light and on a dark desktop alike.
enum class RuleTone { None, Exact, SoftRed, SoftAmber, Grey };

struct RuleColour {
    RuleTone tone = RuleTone::None;
    unsigned rgb = 0;  // 0xRRGGBB, for Exact only

    bool IsSet() const { return tone != RuleTone::None; }
    bool operator==(const RuleColour&) const = default;
};

// An exact colour 0xRRGGBB.
inline RuleColour ExactColour(unsigned rgb) {
    return {RuleTone::Exact, rgb & 0xFFFFFFu};
}

// One colouring rule. The first whole-line rule that matches a line sets its line colours; every
// match-only rule colours its own matches.
struct HighlightRule {
    QString pattern;
    bool regex = false;      // a regular expression (PCRE2 syntax, as QRegularExpression), else plain text
    bool matchCase = false;  // upper and lower case differ
    bool wholeWord = false;  // a match must not run on into the characters of the same kind around it
    bool wholeLine = true;   // colours the whole line, else only the matches
    RuleColour text;
    RuleColour background;

    bool operator==(const HighlightRule&) const = default;
};

// The rules a first run ships: errors on soft red, warnings on soft amber, debug and trace in
// grey text, and INFO left plain (a rule without colours, ready to be given some); whole words,
// any case.
std::vector<HighlightRule> BuiltInRules();
