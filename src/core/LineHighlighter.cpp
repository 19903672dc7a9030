#include "LineHighlighter.h"

#include "CharacterRuns.h"
#include "Messages.h"
#include "RuleText.h"

#include <QRegularExpression>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>

namespace {

// A match that reaches this many backtracking steps gives up: a few milliseconds of work, far
// above what any sensible pattern needs on a line of 64 KiB.
constexpr uint32_t MatchLimit = 100000;
// Its backtracking memory, in KiB.
constexpr uint32_t HeapLimitKiB = 8192;
// A paint spends at most this long on the rules; lines past it wait for the next paint.
constexpr qint64 PaintBudgetMs = 20;
// More spans than this on one line add nothing a reader can see.
constexpr size_t MaxSpans = 4096;

PCRE2_SPTR16 Units(QStringView text) {
    // A view of a null string has no data, which PCRE2 would take for an error.
    static const char16_t empty[1] = {0};
    return reinterpret_cast<PCRE2_SPTR16>(text.isEmpty() ? empty : text.utf16());
}

// A whole word: the match neither continues a run of its first character's kind before it nor
// one of its last character's kind after it (the runs a double-click selects), so エラー is a
// word in エラーが発生, and ERROR is none in ERRORS.
bool IsRunEdge(QStringView text, qsizetype position) {
    if (position <= 0 || position >= text.size()) return true;
    const CharacterKind before = KindBefore(text, position);
    const CharacterKind after = KindAt(text, position);
    return before != after || before == CharacterKind::Other || before == CharacterKind::Blank;
}

int WholeWordCallout(pcre2_callout_block* block, void* data) {
    const QStringView subject = *static_cast<const QStringView*>(data);
    const bool word = IsRunEdge(subject, qsizetype(block->start_match)) &&
                      IsRunEdge(subject, qsizetype(block->current_position)) &&
                      block->current_position > block->start_match;
    return word ? 0 : 1;
}

QString PatternSource(const HighlightRule& rule) {
    return rule.regex ? rule.pattern : QRegularExpression::escape(rule.pattern);
}

uint32_t CompileOptions(const HighlightRule& rule) {
    return PCRE2_UTF | PCRE2_UCP | (rule.matchCase ? 0 : PCRE2_CASELESS);
}

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

// The compiled source, or the reason and offset it failed at.
Code Compile(const QString& source, uint32_t options, int* error, size_t* offset) {
    return Code(pcre2_compile(Units(source), source.size(), options, error, offset, nullptr));
}

QString ErrorText(int error) {
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message(error, buffer, 256);
    return length > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length) : QString();
}

// The first problem of rule and the code when there is none.
Code CompileRule(const HighlightRule& rule, QString* problem) {
    if (rule.pattern.isEmpty()) {
        *problem = EmptyPatternText();
        return {};
    }
    if (RuleToText(rule).size() > RuleTextLimit) {
        *problem = PatternTooLongText();
        return {};
    }
    int error = 0;
    size_t offset = 0;
    const QString source = PatternSource(rule);
    Code code = Compile(source, CompileOptions(rule), &error, &offset);
    if (code && rule.wholeWord) {
        // The pattern compiled alone, so it closes its own groups; \E ends a \Q it left open.
        code = Compile(QStringLiteral("(?:") + source + QStringLiteral("\\E)(?C1)"), CompileOptions(rule), &error,
                       &offset);
        if (!code) offset = 0;
    }
    if (!code) *problem = BadPatternText(ErrorText(error), qsizetype(offset));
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
    Code code;
    pcre2_match_data* data = nullptr;

    ~Compiled() { pcre2_match_data_free(data); }
};

struct LineHighlighter::MatchContext {
    pcre2_match_context* context = nullptr;
    QStringView subject;

    MatchContext() {
        context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context, MatchLimit);
        pcre2_set_heap_limit(context, HeapLimitKiB);
        pcre2_set_callout(context, WholeWordCallout, &subject);
    }
    ~MatchContext() { pcre2_match_context_free(context); }
};

LineHighlighter::LineHighlighter() : context_(std::make_unique<MatchContext>()) {
    paint_.start();
}

LineHighlighter::~LineHighlighter() = default;

void LineHighlighter::SetRules(std::vector<HighlightRule> rules) {
    rules_ = std::move(rules);
    compiled_.clear();
    for (const HighlightRule& rule : rules_) {
        auto compiled = std::make_unique<Compiled>();
        QString problem;
        compiled->code = CompileRule(rule, &problem);
        if (compiled->code) {
            // Without JIT support the interpreter serves, under the same limits.
            pcre2_jit_compile(compiled->code.get(), PCRE2_JIT_COMPLETE);
            compiled->data = pcre2_match_data_create_from_pattern(compiled->code.get(), nullptr);
        }
        compiled_.push_back(std::move(compiled));
    }
    flagged_.assign(rules_.size(), false);
    blownThisPaint_.assign(rules_.size(), false);
}

void LineHighlighter::BeginPaint() {
    paint_.restart();
    linesThisPaint_ = 0;
    blownThisPaint_.assign(rules_.size(), false);
}

bool LineHighlighter::Flagged(int rule) const {
    return rule >= 0 && size_t(rule) < flagged_.size() && flagged_[size_t(rule)];
}

bool LineHighlighter::Find(Compiled& compiled, QStringView subject, qsizetype from, qsizetype* start, qsizetype* end,
                           bool* blown) {
    context_->subject = subject;
    const int result = pcre2_match(compiled.code.get(), Units(subject), size_t(subject.size()), size_t(from),
                                   PCRE2_NO_UTF_CHECK, compiled.data, context_->context);
    if (result >= 0) {
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(compiled.data);
        *start = qsizetype(vector[0]);
        *end = qsizetype(std::max(vector[1], vector[0]));
        return true;
    }
    // Every failure but "no match" is a limit reached (steps, memory, the JIT's stack).
    *blown = result != PCRE2_ERROR_NOMATCH;
    return false;
}

LineColours LineHighlighter::Colour(QStringView line) {
    LineColours colours;
    if (rules_.empty()) return colours;
    // The first line of a paint always gets its turn, so paints make progress.
    if (linesThisPaint_++ > 0 && paint_.elapsed() > PaintBudgetMs) {
        colours.partial = true;
        return colours;
    }
    QString copy;
    const QStringView subject = Subject(line, &copy);
    for (size_t r = 0; r < rules_.size(); ++r) {
        Compiled& compiled = *compiled_[r];
        if (!compiled.code) continue;
        const HighlightRule& rule = rules_[r];
        if (rule.wholeLine && colours.lineRule >= 0) continue;
        if (blownThisPaint_[r]) {
            colours.partial = true;
            continue;
        }
        bool blown = false;
        qsizetype from = 0;
        qsizetype start = 0;
        qsizetype end = 0;
        while (from <= subject.size() && Find(compiled, subject, from, &start, &end, &blown)) {
            if (rule.wholeLine) {
                colours.lineRule = int(r);
                break;
            }
            if (end > start && colours.spans.size() < MaxSpans) colours.spans.push_back({start, end - start, int(r)});
            // After an empty match, the next try starts a character further on.
            from = end > start ? end : end + (end + 1 < subject.size() && subject[end].isHighSurrogate() ? 2 : 1);
        }
        if (blown) {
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
