/*
 * Checks the log-line highlighter, the check that names a rule's problem, the one-line text form
 * of a rule and the round trip of rules through the settings file. Rule builds a HighlightRule,
 * and ColoursOf runs rules through the highlighter in the order every test here keeps: SetRules,
 * then BeginPaint, then Colour for each line. The LineColours that comes back holds lineRule (the
 * index of the whole-line rule that coloured the line, or -1), spans for match-only rules, and the
 * cut and partial flags for a rule stopped at its bound. The hard patterns feed both
 * RuleToText/RuleFromText and WriteSettings/ReadSettings, and each path must give equal rules
 * back.
 */
#include "LineHighlighter.h"
#include "Messages.h"
#include "ProfileFile.h"
#include "RuleText.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every rule made here gets the same exact background, so rules differ only in pattern and
// switches; in the saved settings that background appears as #ffcc00.
HighlightRule Rule(const char* pattern, bool wholeLine, bool regex = false, bool matchCase = false,
                   bool wholeWord = false) {
    HighlightRule r;
    r.pattern = QString::fromUtf8(pattern);
    r.wholeLine = wholeLine;
    r.regex = regex;
    r.matchCase = matchCase;
    r.wholeWord = wholeWord;
    r.background = ExactColour(0xFFCC00);
    return r;
}

// A fresh highlighter for each call, so no flagged rule or paint state carries over from one case
// to the next.
LineColours ColoursOf(const std::vector<HighlightRule>& rules, const char* line) {
    LineHighlighter highlighter;
    highlighter.SetRules(rules);
    highlighter.BeginPaint();
    return highlighter.Colour(QString::fromUtf8(line));
}

TEST(LineHighlighter, RulesColourLinesAndMatches) {
    const std::vector<HighlightRule> builtIn = BuiltInRules();
    const std::vector<HighlightRule> firstWins = {Rule("disk", true), Rule("full", true)};
    const std::vector<HighlightRule> matchOnly = {Rule("ab", false), Rule("b.", false, true)};
    const std::vector<HighlightRule> mixed = {Rule("id=\\d+", false, true), Rule("WARN", true, false, true)};
    // lineRule is the expected whole-line rule index or -1; spans are {start, length, rule}
    // triples in the order the highlighter returns them.
    struct Case {
        const char* name;
        const std::vector<HighlightRule>* rules;
        const char* line;
        int lineRule;
        std::vector<ColourSpan> spans;
    };
    // The built-in rules colour errors as rule 0, warnings as 1, debug and trace as 2 and INFO as
    // 3, and match whole words only. So ERRORS and NOERROR miss, while x=ERROR; hits. In the
    // match-only case "abxab", rule 0 (ab) matches at 0 and 3, and rule 1 (b.) matches "bx" at 1;
    // the b at index 4 has no character after it. Spans are grouped by rule before position.
    const Case cases[] = {
        {"an error line", &builtIn, "2026-12-16 [ERROR] disk full", 0, {}},
        {"lower case counts", &builtIn, "fatal: cannot open", 0, {}},
        {"a warning", &builtIn, "WARNING: low memory", 1, {}},
        {"WARN alone", &builtIn, "[warn] retry", 1, {}},
        {"debug in grey", &builtIn, "TRACE enter Load()", 2, {}},
        {"INFO is its own rule, without colours", &builtIn, "INFO started", 3, {}},
        {"no level at all", &builtIn, "started in 12 ms", -1, {}},
        {"not inside a longer word", &builtIn, "ERRORS=0 WARNINGS=0 DEBUGGER", -1, {}},
        {"not after letters either", &builtIn, "NOERROR", -1, {}},
        {"a word between symbols", &builtIn, "x=ERROR;", 0, {}},
        {"the first whole-line rule wins", &builtIn, "DEBUG: ERROR count is 0", 0, {}},
        {"Japanese, before hiragana", &builtIn, "エラーが発生しました", 0, {}},
        {"Japanese, inside a katakana word", &builtIn, "テラーエラーズ", -1, {}},
        {"Japanese, kanji between kana", &builtIn, "これは警告です", 1, {}},
        {"Japanese, 致命的 before kanji is no word", &builtIn, "致命的欠陥", -1, {}},
        {"rule order decides", &firstWins, "disk full", 0, {}},
        {"the second when the first misses", &firstWins, "memory full", 1, {}},
        {"every match of every match-only rule", &matchOnly, "abxab", -1, {{0, 2, 0}, {3, 2, 0}, {1, 2, 1}}},
        {"match-only beside a whole-line rule", &mixed, "WARN id=42 id=7", 1, {{5, 5, 0}, {11, 4, 0}}},
        {"case matters when asked", &mixed, "warn id=", -1, {}},
    };
    // A wrong span count ends the test at the ASSERT, before the inner loop could index past the
    // shorter list. cut stays false because no rule in these cases is slow enough to reach the
    // bound.
    for (const Case& c : cases) {
        const LineColours colours = ColoursOf(*c.rules, c.line);
        EXPECT_EQ(colours.lineRule, c.lineRule) << c.name;
        ASSERT_EQ(colours.spans.size(), c.spans.size()) << c.name;
        for (size_t i = 0; i < c.spans.size(); ++i) {
            EXPECT_EQ(colours.spans[i].start, c.spans[i].start) << c.name << " span " << i;
            EXPECT_EQ(colours.spans[i].length, c.spans[i].length) << c.name << " span " << i;
            EXPECT_EQ(colours.spans[i].rule, c.spans[i].rule) << c.name << " span " << i;
        }
        EXPECT_FALSE(colours.cut) << c.name;
    }
}

// The dot and the open bracket are taken as themselves, so "axb" at 0 is no match and the only
// span starts at 4.
TEST(LineHighlighter, APlainPatternIsTakenLiterally) {
    const LineColours colours = ColoursOf({Rule("a.b(", false)}, "axb a.b(");
    ASSERT_EQ(colours.spans.size(), 1u);
    EXPECT_EQ(colours.spans[0].start, 4);
}

// (a+)+$ on a long run of a's that ends in b has exponentially many ways to fail. The highlighter
// stops it at its bound, marks the line cut and flags rule 1 alone, while rules 0 and 2 still give
// their spans.
TEST(LineHighlighter, APathologicalRuleStopsAtItsBoundAndIsFlagged) {
    LineHighlighter highlighter;
    HighlightRule runaway = Rule("(a+)+$", false, true);
    highlighter.SetRules({Rule("aaa", false), runaway, Rule("b", false)});
    highlighter.BeginPaint();
    // The trailing b makes $ fail after every run of a's, and it sits at index 10000, where rule 2
    // matches.
    const QString line = QString(10000, u'a') + u'b';
    const LineColours colours = highlighter.Colour(line);
    EXPECT_TRUE(colours.cut);
    EXPECT_TRUE(highlighter.Flagged(1));
    EXPECT_FALSE(highlighter.Flagged(0));
    EXPECT_FALSE(highlighter.Flagged(2));
    // The rules around it still colour the line.
    EXPECT_EQ(colours.spans.front().rule, 0);
    EXPECT_EQ(colours.spans.back().rule, 2);
    EXPECT_EQ(colours.spans.back().start, 10000);
    // In the same paint it is not run again; the next line says so, to be tried next paint.
    EXPECT_TRUE(highlighter.Colour(line).partial);
    highlighter.BeginPaint();
    EXPECT_TRUE(highlighter.Colour(line).cut);
}

// ^$ as a whole-line rule matches both an empty and a null QString without being flagged.
TEST(LineHighlighter, EmptyLinesMatchAndALineIsMatchedOnItsHeadOnly) {
    HighlightRule blank = Rule("^$", true, true);
    EXPECT_EQ(ColoursOf({blank}, "").lineRule, 0);
    LineHighlighter empty;
    empty.SetRules({blank});
    empty.BeginPaint();
    EXPECT_EQ(empty.Colour(QString()).lineRule, 0);
    EXPECT_FALSE(empty.Flagged(0));
    // ERROR sits beyond the first MatchedUnits code units, so the full line gets no rule, while
    // its last 40 units, which hold " ERROR", get rule 0.
    const QString line = QString(MatchedUnits, u'x') + QStringLiteral(" ERROR");
    LineHighlighter highlighter;
    highlighter.SetRules(BuiltInRules());
    highlighter.BeginPaint();
    EXPECT_EQ(highlighter.Colour(line).lineRule, -1);
    EXPECT_EQ(highlighter.Colour(line.right(40)).lineRule, 0);
}

// RuleProblem returns an empty string for a usable rule and a message otherwise. A plain pattern
// is never parsed as a regex, a bad regex gets a message that names a position, and an empty
// pattern or one of 3000 characters is refused.
TEST(LineHighlighter, ProblemsAreNamed) {
    EXPECT_TRUE(RuleProblem(Rule("ERROR|WARN", true, true)).isEmpty());
    EXPECT_TRUE(RuleProblem(Rule("(unclosed", true)).isEmpty());  // plain text
    const QString bad = RuleProblem(Rule("ab(c", true, true));
    EXPECT_FALSE(bad.isEmpty());
    EXPECT_TRUE(bad.contains(u'5')) << bad.toStdString();  // past the end of "ab(c"
    EXPECT_FALSE(RuleProblem(Rule("", true)).isEmpty());
    EXPECT_FALSE(RuleProblem(Rule(QByteArray(3000, 'x').constData(), true)).isEmpty());
    // A bad rule among good ones never matches, and the others still do.
    EXPECT_EQ(ColoursOf({Rule("a[", true, true), Rule("a", true)}, "a").lineRule, 1);
}

// Patterns with every character the settings file gives a meaning to.
const char* const HardPatterns[] = {
    "say \"hi\"",
    "\"quoted\"",
    "'single'",
    "a|b||c",
    "key=value",
    "=",
    "  blanks at both ends  ",
    "エラー|警告=注意",
    "back\\slash \\d+",
    ";not a comment",
    "[Section]",
    "tab\there",
    "line\nbreak",
    "\\u0041 stays as typed",
    "#hash",
    "😀 and 漢字",
};

// Each hard pattern, with every switch on plus a tone and an exact colour, must become one line of
// text and read back equal.
TEST(RuleText, EveryPatternSurvivesTheTextForm) {
    for (const char* pattern : HardPatterns) {
        HighlightRule rule = Rule(pattern, false, true, true, true);
        rule.text = {RuleTone::Grey, 0};
        rule.background = ExactColour(0x12AB9F);
        const QString text = RuleToText(rule);
        // The settings file keeps one rule per line, so a newline in the pattern has to be
        // escaped.
        EXPECT_FALSE(text.contains(u'\n')) << pattern;
        const std::optional<HighlightRule> back = RuleFromText(text);
        ASSERT_TRUE(back) << pattern;
        EXPECT_EQ(*back, rule) << pattern << " as " << text.toStdString();
    }
    // Pins the layout: switches, text colour (empty here), background, then the pattern, with bars
    // between them. The pattern keeps its own bars because it takes the rest of the text.
    EXPECT_EQ(RuleToText(BuiltInRules()[0]), QStringLiteral("regex,word,line||red|ERROR|FATAL|CRITICAL|エラー|致命的"));
}

// Each refused text lacks a field a rule needs, names an unknown switch or colour, or has an empty
// pattern. Blanks around the leading fields are ignored, and a colour may be a hex value or a tone
// name.
TEST(RuleText, TextThatIsNoRuleIsRefused) {
    for (const char* text : {"", "line|red", "bold||red|x", "line|pink||x", "line|||", "escaped|||bad\\q"})
        EXPECT_FALSE(RuleFromText(QString::fromUtf8(text))) << text;
    const auto handWritten = RuleFromText(u" line | #FF0000 | amber |ERROR");
    ASSERT_TRUE(handWritten);
    EXPECT_EQ(handWritten->text, ExactColour(0xFF0000));
    EXPECT_EQ(handWritten->background.tone, RuleTone::SoftAmber);
    EXPECT_EQ(handWritten->pattern, QStringLiteral("ERROR"));
}

// The bytes must place the [Highlight] section after [Font], with Rule00 quoted whole even though
// its pattern holds quotes. Slots past the last rule are written as empty values up to Rule19.
TEST(HighlightSettings, RulesSurviveTheSettingsFile) {
    Settings written;
    written.highlightEnabled = false;
    written.highlightRules.clear();
    for (const char* pattern : HardPatterns) written.highlightRules.push_back(Rule(pattern, false));
    ProfileFile profile;
    WriteSettings(profile, written);
    const QByteArray bytes = profile.ToBytes();
    const Settings read = ReadSettings(ProfileFile::FromBytes(bytes));
    EXPECT_FALSE(read.highlightEnabled);
    EXPECT_EQ(read.highlightRules, written.highlightRules) << bytes.constData();
    // After the three sections of old, each rule one line.
    EXPECT_GT(bytes.indexOf("\r\n[Highlight]\r\nEnabled=0\r\nRule00=\"||#ffcc00|say \"hi\"\"\r\n"),
              bytes.indexOf("[Font]"))
        << bytes.constData();
    // Sixteen patterns fill Rule00 to Rule15, so Rule19 is one of the empty slots.
    EXPECT_TRUE(bytes.contains("\r\nRule19=\r\n"));
}

// An empty file gets the built-in rules, and a [Highlight] section with no rules keeps none.
// Entries that don't read as rules are dropped and gaps in the numbering are skipped, so Rule00
// and Rule05 give two rules.
TEST(HighlightSettings, AFirstRunShipsTheBuiltInRulesAndAnEmptyListStaysEmpty) {
    struct Case {
        const char* file;
        bool enabled;
        size_t rules;
    };
    const Case cases[] = {
        {"", true, BuiltInRules().size()},
        {"[Highlight]\r\nEnabled=1\r\n", true, 0},
        {"[Highlight]\r\nEnabled=0\r\nRule00=\"line||red|x\"\r\nRule01=nonsense\r\nRule05=\"|||y\"\r\n", false, 2},
    };
    for (const Case& c : cases) {
        const Settings s = ReadSettings(ProfileFile::FromBytes(QByteArray(c.file)));
        EXPECT_EQ(s.highlightEnabled, c.enabled) << c.file;
        EXPECT_EQ(s.highlightRules.size(), c.rules) << c.file;
    }
}

// Grows each rule's text to lengths around RuleTextLimit, so the saved size lands on both sides of
// ProfileFile::MaxValueLength. The check and the file's bound must agree at the edge: too long
// gives PatternTooLongText, otherwise the rule passes the check and reads back whole.
TEST(HighlightSettings, ARuleTheCheckLetsThroughReadsBackWholeAndALongerOneIsRefused) {
    // Patterns whose saved form grows unevenly: plain, escaped (a tab costs six), pairs of
    // surrogates, blanks and quotes at the end.
    const QString tails[] = {QStringLiteral("x"), QStringLiteral("\t"), QStringLiteral("😀"), QStringLiteral(" \" ")};
    for (const QString& tail : tails) {
        for (qsizetype length = RuleTextLimit - 8; length <= RuleTextLimit + 8; ++length) {
            HighlightRule rule = Rule("", true, true);
            while (RuleToText(rule).size() < length) rule.pattern += tail;
            const qsizetype saved = RuleToText(rule).size() + 2;  // in double quotes
            Settings written;
            written.highlightRules = {rule};
            ProfileFile profile;
            WriteSettings(profile, written);
            const Settings read = ReadSettings(ProfileFile::FromBytes(profile.ToBytes()));
            const QString problem = RuleProblem(rule);
            // saved counts the two quotes that wrap the value in the file.
            if (saved > ProfileFile::MaxValueLength) {
                EXPECT_EQ(problem, PatternTooLongText()) << saved;
            } else {
                EXPECT_TRUE(problem.isEmpty()) << saved;
                EXPECT_EQ(read.highlightRules, written.highlightRules) << saved;
            }
        }
    }
}

}  // namespace
