#include "FindQuery.h"

#include <algorithm>

namespace {

// Line breaks are any of CR, LF or CR LF, as in the file; PCRE2 is told so, so that ^, $ and "."
// see the same lines the index does.
constexpr QStringView kLineBreaks = u"(*ANYCRLF)";

bool IsBreak(char16_t unit) {
    return unit == u'\n' || unit == u'\r';
}

bool HasBreak(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return IsBreak(c.unicode()); });
}

// PCRE2 is spared its own validity check of the text at every match (which would look at the
// whole rest of the text each time); a lone surrogate, which only UTF-16 files can give, is then
// replaced here, unit for unit, so offsets stay as they are.
QStringView ValidUtf16(QStringView text, QString* repaired) {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    auto lone = [&](qsizetype i) {
        const char16_t u = p[i];
        if (u >= 0xD800 && u <= 0xDBFF) return i + 1 >= n || p[i + 1] < 0xDC00 || p[i + 1] > 0xDFFF;
        if (u >= 0xDC00 && u <= 0xDFFF) return i == 0 || p[i - 1] < 0xD800 || p[i - 1] > 0xDBFF;
        return false;
    };
    qsizetype i = 0;
    while (i < n && !lone(i)) ++i;
    if (i == n) return text;
    *repaired = text.toString();
    char16_t* out = reinterpret_cast<char16_t*>(repaired->data());
    for (; i < n; ++i)
        if (lone(i)) out[i] = 0xFFFD;
    return *repaired;
}

}  // namespace

char16_t LineMatcher::Fold(char16_t unit) {
    if (unit < 0x80) return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 0x20) : unit;
    const char16_t folded = QChar(unit).toCaseFolded().unicode();
    return folded < 0x80 ? unit : folded;
}

LineMatcher::LineMatcher(const FindQuery& query) : query_(query) {
    if (query.needle.isEmpty()) return;
    if (!query.regex) {
        // A line of text never holds a line break.
        usable_ = !HasBreak(query.needle);
        folded_ = query.needle;
        for (QChar& c : folded_) c = QChar(Fold(c.unicode()));
        return;
    }
    // The options QRegularExpression gives PCRE2 for MultilineOption and CaseInsensitiveOption,
    // its syntax: without Unicode classes, \w, \d and \b stay ASCII, and UTF mode alone folds the
    // case of letters beyond ASCII.
    RegexOptions options;
    options.multiline = true;
    options.caseless = !query.matchCase;
    expression_ = BoundedRegex(kLineBreaks.toString() + query.needle, options);
    if (!expression_.IsValid()) {
        error_ = expression_.Error();
        errorOffset_ = std::max<qint64>(0, expression_.ErrorOffset() - kLineBreaks.size());
        return;
    }
    usable_ = true;
}

std::vector<LineMatch> LineMatcher::Matches(QStringView text) const {
    std::vector<LineMatch> matches;
    Scan(text, &matches);
    return matches;
}

qint64 LineMatcher::Scan(QStringView text, std::vector<LineMatch>* into, qint64* gaveUp) const {
    if (!usable_ || text.isEmpty()) return 0;
    qint64 count = 0;
    auto found = [&](qint64 start, qint64 length) {
        if (into) into->push_back({start, length});
        ++count;
    };
    if (!query_.regex) {
        const qint64 length = query_.needle.size();
        if (query_.matchCase) {
            for (qint64 at = text.indexOf(query_.needle); at >= 0; at = text.indexOf(query_.needle, at + length))
                found(at, length);
            return count;
        }
        const QChar* p = text.data();
        const QChar* f = folded_.constData();
        const qint64 last = text.size() - length;
        for (qint64 at = 0; at <= last; ++at) {
            if (Fold(p[at].unicode()) != f[0].unicode()) continue;
            qint64 k = 1;
            while (k < length && Fold(p[at + k].unicode()) == f[k].unicode()) ++k;
            if (k < length) continue;
            found(at, length);
            at += length - 1;
        }
        return count;
    }
    QString repaired;
    const QStringView subject = ValidUtf16(text, &repaired);
    RegexMatch match(expression_);
    const qint64 size = subject.size();
    // The step past an empty match at start of text: the next character, never half of one.
    auto past = [](QStringView within, qint64 start) {
        return start + (start + 1 < within.size() && within[start].isHighSurrogate() ? 2 : 1);
    };
    qsizetype start = 0;
    qsizetype end = 0;
    auto lineStartOf = [&](qint64 at) {
        while (at > 0 && !IsBreak(subject[at - 1].unicode())) --at;
        return at;
    };
    auto lineEndOf = [&](qint64 at) {
        while (at < size && !IsBreak(subject[at].unicode())) ++at;
        return at;
    };
    // Where the line after the one that ends at lineEnd begins (past the end after the last).
    auto nextLine = [&](qint64 lineEnd) {
        if (lineEnd >= size) return size + 1;
        return lineEnd + (subject[lineEnd] == u'\r' && lineEnd + 1 < size && subject[lineEnd + 1] == u'\n' ? 2 : 1);
    };
    // Matches line [lineStart, lineEnd) on its own, with nothing of the lines around it in sight,
    // from from on; false when the expression gave up on it.
    auto matchLine = [&](qint64 lineStart, qint64 lineEnd, qint64 from) {
        const QStringView line = subject.mid(lineStart, lineEnd - lineStart);
        for (qint64 at = from; at <= line.size();) {
            const MatchEnd ended = match.Find(line, at, &start, &end);
            if (ended == MatchEnd::GaveUp) {
                if (gaveUp) ++*gaveUp;
                return false;
            }
            if (ended == MatchEnd::None) break;
            if (end == start) {
                at = past(line, start);
                continue;
            }
            found(lineStart + start, end - start);
            at = end;
        }
        return true;
    };
    for (qint64 at = 0; at <= size;) {
        const MatchEnd ended = match.Find(subject, at, &start, &end);
        if (ended == MatchEnd::None) break;
        if (ended == MatchEnd::GaveUp) {
            at = MatchLinesAloneAfterGivingUp(at, size, lineStartOf, lineEndOf, nextLine, matchLine);
            continue;
        }
        if (end == start) {
            at = past(subject, start);
            continue;
        }
        if (!HasBreak(subject.mid(start, end - start))) {
            found(start, end - start);
            at = end;
            continue;
        }
        // A match that runs across a line break is none: its line is matched again on its own.
        const qint64 lineEnd = lineEndOf(start);
        if (!matchLine(lineStartOf(start), lineEnd, start - lineStartOf(start))) {
            at = nextLine(lineEnd);
            continue;
        }
        // A match that begins on the break itself leaves no line to match: go on after it.
        at = std::max(lineEnd, qint64(start) + 1);
    }
    return count;
}
