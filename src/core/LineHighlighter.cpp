#include "LineHighlighter.h"

#include "CharacterRuns.h"
#include "Messages.h"
#include "RuleText.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// More spans than this on one line add nothing a reader can see.
constexpr size_t MaxSpans = 4096;

// A whole word: the match neither continues a run of its first character's kind before it nor
// one of its last character's kind after it (the runs a double-click selects), so エラー is a
// word in エラーが発生, and ERROR is none in ERRORS.
bool IsRunEdge(QStringView text, qsizetype position) {
    if (position <= 0 || position >= text.size()) return true;
    const CharacterKind before = KindBefore(text, position);
    const CharacterKind after = KindAt(text, position);
    return before != after || before == CharacterKind::Other || before == CharacterKind::Blank;
}

bool WholeWord(QStringView subject, qsizetype start, qsizetype position) {
    return IsRunEdge(subject, start) && IsRunEdge(subject, position) && position > start;
}

QString PatternSource(const HighlightRule& rule) {
    return rule.regex ? rule.pattern : QRegularExpression::escape(rule.pattern);
}

RegexOptions CompileOptions(const HighlightRule& rule) {
    RegexOptions options;
    options.caseless = !rule.matchCase;
    options.unicodeClasses = true;
    return options;
}

// The first problem of rule, and the compiled rule when there is none.
BoundedRegex CompileRule(const HighlightRule& rule, QString* problem) {
    if (rule.pattern.isEmpty()) {
        *problem = EmptyPatternText();
        return {};
    }
    if (RuleToText(rule).size() > RuleTextLimit) {
        *problem = PatternTooLongText();
        return {};
    }
    const QString source = PatternSource(rule);
    BoundedRegex code(source, CompileOptions(rule));
    if (!code.IsValid()) {
        *problem = BadPatternText(code.Error(), code.ErrorOffset());
    } else if (rule.wholeWord) {
        // The pattern compiled alone, so it closes its own groups; \E ends a \Q it left open.
        code = BoundedRegex(QStringLiteral("(?:") + source + QStringLiteral("\\E)(?C1)"), CompileOptions(rule));
        if (!code.IsValid()) *problem = BadPatternText(code.Error(), 0);
    }
    return code;
}

// Code units of line that are matched: its head, never half a surrogate pair at the cut, and
// lone surrogates (which PCRE2 would refuse in the whole subject) made replacement characters.
QStringView Subject(QStringView line, QString* copy) {
    QStringView head = line.left(MatchedUnits);
    if (head.size() < line.size() && head.back().isHighSurrogate()) head.chop(1);
    for (qsizetype i = 0; i < head.size(); ++i) {
        const QChar c = head[i];
        if (!c.isSurrogate()) continue;
        if (c.isHighSurrogate() && i + 1 < head.size() && head[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (copy->isEmpty()) *copy = head.toString();
        (*copy)[i] = QChar::ReplacementCharacter;
    }
    return copy->isEmpty() ? head : QStringView(*copy);
}

}  // namespace

struct LineHighlighter::Compiled {
    BoundedRegex code;
    std::unique_ptr<RegexMatch> match;
};

LineHighlighter::LineHighlighter() = default;

LineHighlighter::~LineHighlighter() = default;

void LineHighlighter::SetRules(std::vector<HighlightRule> rules) {
    rules_ = std::move(rules);
    compiled_.clear();
    for (const HighlightRule& rule : rules_) {
        auto compiled = std::make_unique<Compiled>();
        QString problem;
        compiled->code = CompileRule(rule, &problem);
        if (compiled->code.IsValid()) {
            compiled->match = std::make_unique<RegexMatch>(compiled->code);
            compiled->match->SetCallout(WholeWord);
        }
        compiled_.push_back(std::move(compiled));
    }
    flagged_.assign(rules_.size(), false);
    blownThisPaint_.assign(rules_.size(), false);
}

void LineHighlighter::BeginPaint(PaintBudget budget) {
    budget_ = budget;
    linesThisPaint_ = 0;
    blownThisPaint_.assign(rules_.size(), false);
}

bool LineHighlighter::Flagged(int rule) const {
    return rule >= 0 && size_t(rule) < flagged_.size() && flagged_[size_t(rule)];
}

LineColours LineHighlighter::Colour(QStringView line) {
    LineColours colours;
    if (rules_.empty()) return colours;
    // The first line of a paint always gets its turn, so paints make progress.
    if (linesThisPaint_++ > 0 && budget_.Spent()) {
        colours.partial = true;
        return colours;
    }
    QString copy;
    const QStringView subject = Subject(line, &copy);
    for (size_t r = 0; r < rules_.size(); ++r) {
        Compiled& compiled = *compiled_[r];
        if (!compiled.match) continue;
        const HighlightRule& rule = rules_[r];
        if (rule.wholeLine && colours.lineRule >= 0) continue;
        if (blownThisPaint_[r]) {
            colours.partial = true;
            continue;
        }
        MatchEnd found = MatchEnd::None;
        qsizetype from = 0;
        qsizetype start = 0;
        qsizetype end = 0;
        while (from <= subject.size() &&
               (found = compiled.match->Find(subject, from, &start, &end)) == MatchEnd::Found) {
            if (rule.wholeLine) {
                colours.lineRule = int(r);
                break;
            }
            if (end > start && colours.spans.size() < MaxSpans) colours.spans.push_back({start, end - start, int(r)});
            // After an empty match, the next try starts a character further on.
            from = end > start ? end : end + (end + 1 < subject.size() && subject[end].isHighSurrogate() ? 2 : 1);
        }
        if (found == MatchEnd::GaveUp) {
            colours.cut = true;
            flagged_[r] = true;
            blownThisPaint_[r] = true;
        }
    }
    return colours;
}

QString RuleProblem(const HighlightRule& rule) {
    QString problem;
    CompileRule(rule, &problem);
    return problem;
}
