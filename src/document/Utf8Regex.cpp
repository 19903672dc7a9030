#include "Utf8Regex.h"

#include "TextGrammar.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>

using namespace TextGrammar;

namespace {

// As the decoded matcher: any of CR, LF and CR LF ends a line, for ^, $ and ".".
constexpr char kLineBreaks[] = "(*ANYCRLF)";

bool IsBreak(unsigned char b) {
    return b == '\n' || b == '\r';
}

bool HasBreak(const unsigned char* p, qint64 size) {
    return std::memchr(p, '\n', size_t(size)) != nullptr || std::memchr(p, '\r', size_t(size)) != nullptr;
}

// Bytes of the character led by b (the text is valid UTF-8).
int CharBytes(unsigned char b) {
    return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// UTF-16 code units of size bytes of valid UTF-8: one per lead byte, two for a four-byte one.
qint64 Units(const unsigned char* p, qint64 size) {
    qint64 units = 0;
    for (qint64 i = 0; i < size; ++i) units += (p[i] & 0xC0) != 0x80 ? (p[i] >= 0xF0 ? 2 : 1) : 0;
    return units;
}

bool HasLoneSurrogate(const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text[i + 1].unicode() >= 0xDC00 &&
            text[i + 1].unicode() <= 0xDFFF) {
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

struct Utf8Regex::Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    // Made only when the machine stack the JIT starts with proves too small, and then as large as
    // the decoded matcher's.
    pcre2_jit_stack* stack = nullptr;

    ~Compiled() {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
};

Utf8Regex::Utf8Regex(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}

Utf8Regex::~Utf8Regex() = default;

std::unique_ptr<Utf8Regex> Utf8Regex::Compile(const FindQuery& query) {
    if (!query.regex || query.needle.isEmpty() || HasLoneSurrogate(query.needle)) return nullptr;
    const QByteArray pattern = QByteArray(kLineBreaks) + query.needle.toUtf8();
    // The options QRegularExpression gives PCRE2 for MultilineOption and CaseInsensitiveOption:
    // without PCRE2_UCP, \w, \d and \b stay ASCII there, and UTF mode alone folds the case of
    // letters beyond ASCII.
    uint32_t options = PCRE2_UTF | PCRE2_MULTILINE | PCRE2_NEVER_BACKSLASH_C;
    if (!query.matchCase) options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    auto compiled = std::make_unique<Compiled>();
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()), PCRE2_SIZE(pattern.size()),
                                   options, &error, &errorOffset, nullptr);
    if (compiled->code == nullptr) return nullptr;
    // Without a JIT the interpreter matches the same, only slower.
    pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);
    compiled->data = pcre2_match_data_create(1, nullptr);
    compiled->context = pcre2_match_context_create(nullptr);
    if (compiled->data == nullptr || compiled->context == nullptr) return nullptr;
    pcre2_set_match_limit(compiled->context, RegexMatchLimit);
    pcre2_set_heap_limit(compiled->context, RegexHeapLimitKiB);
    return std::unique_ptr<Utf8Regex>(new Utf8Regex(std::move(compiled)));
}

bool Utf8Regex::Matchable(const char* data, qint64 size, bool checkValid) {
    // An empty chunk may come with no bytes at all behind it.
    if (size <= 0) return true;
    if (std::memchr(data, 0, size_t(size)) != nullptr) return false;
    if (!checkValid) return true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    uint8_t state = kAccept;
    qint64 i = 0;
    while (i < size) {
        if (state == kAccept && size - i >= 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        state = Utf8Step(state, p[i++]);
        if (state == kReject) return false;
    }
    return state == kAccept;
}

MatchEnd Utf8Regex::Match(const char* subject, qint64 size, qint64 from, qint64* start, qint64* end) {
    Compiled& c = *compiled_;
    const auto* s = reinterpret_cast<PCRE2_SPTR>(subject);
    // The bytes were validated when the file was indexed, or by Matchable.
    int rc = pcre2_match(c.code, s, PCRE2_SIZE(size), PCRE2_SIZE(from), PCRE2_NO_UTF_CHECK, c.data, c.context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && c.stack == nullptr) {
        c.stack = pcre2_jit_stack_create(32 * 1024, RegexJitStackBytes, nullptr);
        if (c.stack == nullptr) return MatchEnd::GaveUp;
        pcre2_jit_stack_assign(c.context, nullptr, c.stack);
        rc = pcre2_match(c.code, s, PCRE2_SIZE(size), PCRE2_SIZE(from), PCRE2_NO_UTF_CHECK, c.data, c.context);
    }
    if (rc == PCRE2_ERROR_NOMATCH) return MatchEnd::None;
    // Every other failure is a bound reached, as there.
    if (rc < 0) return MatchEnd::GaveUp;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(c.data);
    *start = qint64(ovector[0]);
    *end = qint64(std::max(ovector[1], ovector[0]));
    return MatchEnd::Found;
}

qint64 Utf8Regex::Scan(const char* data, qint64 size, std::vector<ByteMatch>* into, qint64* gaveUp) {
    const unsigned char* d = reinterpret_cast<const unsigned char*>(data);
    qint64 count = 0;
    auto found = [&](qint64 start, qint64 end) {
        if (into) into->push_back({start, Units(d + start, end - start)});
        ++count;
    };
    // The step past an empty match: the next character.
    auto past = [&](qint64 start) { return start + (start < size ? CharBytes(d[start]) : 1); };
    auto lineStartOf = [&](qint64 at) {
        while (at > 0 && !IsBreak(d[at - 1])) --at;
        return at;
    };
    auto lineEndOf = [&](qint64 at) {
        while (at < size && !IsBreak(d[at])) ++at;
        return at;
    };
    // Where the line after the one that ends at lineEnd begins (past the end after the last).
    auto nextLine = [&](qint64 lineEnd) {
        if (lineEnd >= size) return size + 1;
        return lineEnd + (d[lineEnd] == '\r' && lineEnd + 1 < size && d[lineEnd + 1] == '\n' ? 2 : 1);
    };
    qint64 start = 0;
    qint64 end = 0;
    // Matches line [lineStart, lineEnd) on its own, with nothing of the lines around it in sight,
    // from from on; false when the expression gave up on it.
    auto matchLine = [&](qint64 lineStart, qint64 lineEnd, qint64 from) {
        const qint64 length = lineEnd - lineStart;
        for (qint64 at = from; at <= length;) {
            const MatchEnd ended = Match(data + lineStart, length, at, &start, &end);
            if (ended == MatchEnd::GaveUp) {
                if (gaveUp) ++*gaveUp;
                return false;
            }
            if (ended == MatchEnd::None) break;
            if (end == start) {
                at = start + (start < length ? CharBytes(d[lineStart + start]) : 1);
                continue;
            }
            found(lineStart + start, lineStart + end);
            at = end;
        }
        return true;
    };
    for (qint64 at = 0; at <= size;) {
        const MatchEnd ended = Match(data, size, at, &start, &end);
        if (ended == MatchEnd::None) break;
        if (ended == MatchEnd::GaveUp) {
            at = MatchLinesAloneAfterGivingUp(at, size, lineStartOf, lineEndOf, nextLine, matchLine);
            continue;
        }
        if (end == start) {
            at = past(start);
            continue;
        }
        if (!HasBreak(d + start, end - start)) {
            found(start, end);
            at = end;
            continue;
        }
        // A match that runs across a line break is none: its line is matched again on its own.
        const qint64 lineStart = lineStartOf(start);
        const qint64 lineEnd = lineEndOf(start);
        if (!matchLine(lineStart, lineEnd, start - lineStart)) {
            at = nextLine(lineEnd);
            continue;
        }
        // A match that begins on the break itself leaves no line to match: go on after it.
        at = std::max(lineEnd, start + 1);
    }
    return count;
}
