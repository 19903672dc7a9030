#include "HighlightRule.h"

std::vector<HighlightRule> BuiltInRules() {
    const auto rule = [](const char* pattern, RuleColour text, RuleColour background) {
        HighlightRule r;
        r.pattern = QString::fromUtf8(pattern);
        r.regex = true;
        r.wholeWord = true;
        r.wholeLine = true;
        r.text = text;
        r.background = background;
        return r;
    };
    // The longer word first where one begins another: an alternative that matches but fails the
    // whole-word test is retried, yet listing WARNING first spares that retry on every warning.
    return {
        rule("ERROR|FATAL|CRITICAL|エラー|致命的", {}, {RuleTone::SoftRed, 0}),
        rule("WARNING|WARN|警告", {}, {RuleTone::SoftAmber, 0}),
        rule("DEBUG|TRACE", {RuleTone::Grey, 0}, {}),
        // Shown plain; it is there for a user who wants INFO lines coloured too.
        rule("INFO", {}, {}),
    };
}
