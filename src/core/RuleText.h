#pragma once

#include "HighlightRule.h"

#include <QString>

#include <optional>

// A rule as one line of text, the value of a RuleNN key of the settings file:
//
//     options|text colour|background|pattern
//
// options: any of the words regex, case, word, line, escaped, separated by commas (plain text,
// any case, anywhere in a word, matches only, when none is given). A colour: empty for none,
// #rrggbb, or red, amber or grey for the soft tones. The pattern is the rest of the line as it
// is, "|", "=", quotes and blanks included; only a pattern holding a control character or half
// a surrogate pair is written escaped (the word escaped, "\\" for a backslash, \uXXXX for those
// characters), as a line break would end the line and UTF-8 cannot carry half a pair.
// WriteSettings wraps the whole in double quotes, so blanks at either end survive.

// The line for rule.
QString RuleToText(const HighlightRule& rule);

// The rule a line holds; nullopt for text that is not one (an unknown option or colour, fewer
// than four fields, a bad escape, an empty pattern).
std::optional<HighlightRule> RuleFromText(QStringView text);

// The longest line a settings value can hold: a longer rule would be cut when read back.
inline constexpr qsizetype RuleTextLimit = 2045;
