#include "AnsiEscapes.h"

#include <algorithm>
#include <array>

namespace {

constexpr char32_t kEsc = 0x1B;
constexpr char32_t kBel = 0x07;

bool Intermediate(char32_t c) {
    return c >= 0x20 && c <= 0x2F;
}
bool Parameter(char32_t c) {
    return c >= 0x30 && c <= 0x3F;
}
bool CsiFinal(char32_t c) {
    return c >= 0x40 && c <= 0x7E;
}
bool EscapeFinal(char32_t c) {
    return c >= 0x30 && c <= 0x7E;
}

// One SGR parameter; sub says it follows the one before it after a ':' (ITU T.416's form).
struct Param {
    int value;  // -1 when empty
    bool sub;
};

// Parameters past these many in one sequence are dropped: no program writes so many, and a
// fixed array keeps the parse free of allocation.
constexpr int kMaxParams = 32;
// Larger numbers mean nothing to SGR; capped, they cannot overflow.
constexpr int kMaxValue = 99999;

struct Params {
    // Only the first count are set: a parse is spared clearing the rest.
    std::array<Param, kMaxParams> at;
    int count = 0;

    int Value(int i) const { return at[size_t(i)].value < 0 ? 0 : at[size_t(i)].value; }
};

Params ReadParams(QStringView text) {
    Params params;
    int value = -1;
    bool sub = false;
    const auto push = [&] {
        if (params.count < kMaxParams) params.at[size_t(params.count++)] = {value, sub};
    };
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9') {
            value = std::min((value < 0 ? 0 : value) * 10 + int(c - u'0'), kMaxValue);
        } else if (c == u';' || c == u':') {
            push();
            sub = c == u':';
            value = -1;
        }
    }
    push();
    return params;
}

// The colour of r, g, b when each is a channel value; Default (meaning: none) otherwise.
AnsiColour Rgb(int r, int g, int b) {
    if (r > 255 || g > 255 || b > 255) return {};
    return RgbAnsiColour(std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b));
}

AnsiColour Indexed(int index) {
    if (index > 255) return {};
    return IndexedAnsiColour(index);
}

}  // namespace

qsizetype AnsiLine::RawOf(qsizetype shown) const {
    const auto after =
        std::upper_bound(gaps.begin(), gaps.end(), shown, [](qsizetype s, const AnsiGap& g) { return s < g.shown; });
    if (after == gaps.begin()) return shown;
    const AnsiGap& gap = *(after - 1);
    return gap.raw + gap.length + (shown - gap.shown);
}

qsizetype AnsiLine::ShownOf(qsizetype raw) const {
    const auto after =
        std::upper_bound(gaps.begin(), gaps.end(), raw, [](qsizetype r, const AnsiGap& g) { return r < g.raw; });
    if (after == gaps.begin()) return raw;
    const AnsiGap& gap = *(after - 1);
    if (raw < gap.raw + gap.length) return gap.shown;
    return gap.shown + (raw - gap.raw - gap.length);
}

AnsiGrammar::Unit AnsiGrammar::Ground(char32_t c) {
    state_ = State::Ground;
    if (c != kEsc) return Unit::Shown;
    state_ = State::Escape;
    return Unit::Opens;
}

AnsiGrammar::Unit AnsiGrammar::Feed(char32_t c) {
    switch (state_) {
    case State::Ground: return Ground(c);
    case State::Escape:
        if (c == u'[') {
            state_ = State::Csi;
            csiPlain_ = true;
            return Unit::Inside;
        }
        if (c == u']' || c == u'P' || c == u'X' || c == u'^' || c == u'_') {
            state_ = State::String;
            return Unit::Inside;
        }
        if (Intermediate(c)) {
            state_ = State::EscapeIntermediate;
            return Unit::Inside;
        }
        [[fallthrough]];
    case State::EscapeIntermediate:
        if (Intermediate(c)) return Unit::Inside;
        if (EscapeFinal(c)) {
            state_ = State::Ground;
            sgr_ = false;
            return Unit::Closes;
        }
        return Ground(c);
    case State::Csi:
        if (Parameter(c)) {
            if (!(c >= u'0' && c <= u'9') && c != u';' && c != u':') csiPlain_ = false;
            return Unit::Inside;
        }
        if (Intermediate(c)) {
            state_ = State::CsiIntermediate;
            return Unit::Inside;
        }
        if (CsiFinal(c)) {
            state_ = State::Ground;
            sgr_ = csiPlain_ && c == u'm';
            return Unit::Closes;
        }
        return Ground(c);
    case State::CsiIntermediate:
        // A parameter after an intermediate is malformed; the sequence still runs to its final.
        if (Intermediate(c) || Parameter(c)) return Unit::Inside;
        if (CsiFinal(c)) {
            state_ = State::Ground;
            sgr_ = false;
            return Unit::Closes;
        }
        return Ground(c);
    case State::String:
        // Not the C1 ST (0x9C): fed bytes, it would end a string inside a UTF-8 character.
        if (c == kBel) {
            state_ = State::Ground;
            sgr_ = false;
            return Unit::Closes;
        }
        // ESC \ ends the string as a sequence of its own; any other ESC ends it too.
        if (c == kEsc) {
            state_ = State::Escape;
            return Unit::Opens;
        }
        return Unit::Inside;
    }
    return Ground(c);
}

AnsiStyle ApplySgr(AnsiStyle style, QStringView text) {
    const Params p = ReadParams(text);
    int i = 0;
    while (i < p.count) {
        const int code = p.Value(i);
        int end = i + 1;
        while (end < p.count && p.at[size_t(end)].sub) ++end;
        if (code == 38 || code == 48 || code == 58) {
            AnsiColour colour;
            if (end > i + 1) {
                // 38:5:n, 38:2:space:r:g:b, and the common 38:2:r:g:b.
                const int subs = end - i - 1;
                const int mode = p.Value(i + 1);
                if (mode == 5 && subs >= 2) colour = Indexed(p.Value(i + 2));
                if (mode == 2 && subs >= 5) colour = Rgb(p.Value(i + 3), p.Value(i + 4), p.Value(i + 5));
                if (mode == 2 && subs == 4) colour = Rgb(p.Value(i + 2), p.Value(i + 3), p.Value(i + 4));
            } else {
                // 38;5;n and 38;2;r;g;b take the parameters after them; cut short, or of an
                // unknown kind, they leave no telling where the next code starts.
                if (i + 1 >= p.count) return style;
                const int mode = p.Value(i + 1);
                if (mode == 5) {
                    if (i + 2 >= p.count) return style;
                    colour = Indexed(p.Value(i + 2));
                    end = i + 3;
                } else if (mode == 2) {
                    if (i + 4 >= p.count) return style;
                    colour = Rgb(p.Value(i + 2), p.Value(i + 3), p.Value(i + 4));
                    end = i + 5;
                } else {
                    return style;
                }
            }
            // 58 colours underlines, which the view draws in the text's colour.
            if (!colour.IsDefault() && code == 38) style.foreground = colour;
            if (!colour.IsDefault() && code == 48) style.background = colour;
            i = end;
            continue;
        }
        switch (code) {
        case 0: style = {}; break;
        case 1: style.attributes |= AnsiBold; break;
        case 2: style.attributes |= AnsiFaint; break;
        case 3: style.attributes |= AnsiItalic; break;
        case 4:
            // 4:0 is "not underlined"; 4:1 to 4:5 are kinds of underline, all drawn as one.
            if (end > i + 1 && p.Value(i + 1) == 0)
                style.attributes &= std::uint8_t(~AnsiUnderline);
            else
                style.attributes |= AnsiUnderline;
            break;
        case 7: style.attributes |= AnsiInverse; break;
        case 21: style.attributes |= AnsiUnderline; break;  // doubly underlined
        case 22: style.attributes &= std::uint8_t(~(AnsiBold | AnsiFaint)); break;
        case 23: style.attributes &= std::uint8_t(~AnsiItalic); break;
        case 24: style.attributes &= std::uint8_t(~AnsiUnderline); break;
        case 27: style.attributes &= std::uint8_t(~AnsiInverse); break;
        case 39: style.foreground = {}; break;
        case 49: style.background = {}; break;
        default:
            if (code >= 30 && code <= 37) style.foreground = IndexedAnsiColour(code - 30);
            if (code >= 40 && code <= 47) style.background = IndexedAnsiColour(code - 40);
            if (code >= 90 && code <= 97) style.foreground = IndexedAnsiColour(code - 90 + 8);
            if (code >= 100 && code <= 107) style.background = IndexedAnsiColour(code - 100 + 8);
            break;
        }
        i = end;
    }
    return style;
}

AnsiLine ParseAnsiLine(QStringView raw, const AnsiStyle& start) {
    AnsiLine line;
    line.endStyle = start;
    const qsizetype first = raw.indexOf(QChar(0x1B));
    if (first < 0) {
        if (!start.IsPlain() && !raw.isEmpty()) line.runs.push_back({0, raw.size(), start});
        return line;
    }
    line.plain = false;
    line.text.reserve(raw.size());
    // A coloured log line holds a handful of sequences: room for them at once, not by doubling.
    line.gaps.reserve(8);
    line.runs.reserve(8);
    AnsiGrammar grammar;
    AnsiStyle style = start;
    qsizetype sequenceStart = first;
    // The shown stretch being read, [shownFrom, i) of raw, goes over whole at the next hidden
    // unit, in the one style in force over all of it (only a hidden sequence changes it).
    qsizetype shownFrom = 0;
    qsizetype hiddenFrom = -1;
    const auto flush = [&](qsizetype to) {
        if (to <= shownFrom) return;
        const qsizetype at = line.text.size();
        if (hiddenFrom >= 0) {
            line.gaps.push_back({at, hiddenFrom, shownFrom - hiddenFrom});
            hiddenFrom = -1;
        }
        const qsizetype length = to - shownFrom;
        if (!style.IsPlain()) {
            AnsiRun* last = line.runs.empty() ? nullptr : &line.runs.back();
            if (last && last->style == style && last->start + last->length == at)
                last->length += length;
            else
                line.runs.push_back({at, length, style});
        }
        line.text.append(raw.sliced(shownFrom, length));
    };
    for (qsizetype i = first; i < raw.size(); ++i) {
        if (!grammar.Open()) {
            // Outside a sequence everything up to the next ESC is shown: found by the fast scan.
            const qsizetype next = raw.indexOf(QChar(0x1B), i);
            const qsizetype stop = next < 0 ? raw.size() : next;
            if (stop > i) {
                if (shownFrom < 0) shownFrom = i;
                i = stop - 1;
                continue;
            }
        }
        const AnsiGrammar::Unit unit = grammar.Feed(raw[i].unicode());
        if (unit == AnsiGrammar::Unit::Shown) {
            if (shownFrom < 0) shownFrom = i;
            continue;
        }
        if (shownFrom >= 0) {
            flush(i);
            shownFrom = -1;
        }
        if (hiddenFrom < 0) hiddenFrom = i;
        if (unit == AnsiGrammar::Unit::Opens) sequenceStart = i;
        if (unit == AnsiGrammar::Unit::Closes && grammar.ClosedSgr())
            style = ApplySgr(style, raw.sliced(sequenceStart + 2, i - sequenceStart - 2));
    }
    if (shownFrom >= 0) flush(raw.size());
    if (hiddenFrom >= 0) line.gaps.push_back({line.text.size(), hiddenFrom, raw.size() - hiddenFrom});
    line.endStyle = style;
    return line;
}

QString StripAnsi(const QString& raw) {
    const qsizetype first = raw.indexOf(QChar(0x1B));
    if (first < 0) return raw;
    const QStringView view(raw);
    QString text;
    text.reserve(raw.size());
    AnsiGrammar grammar;
    qsizetype shownFrom = 0;
    for (qsizetype i = first; i < raw.size(); ++i) {
        if (!grammar.Open()) {
            const qsizetype next = view.indexOf(QChar(0x1B), i);
            const qsizetype stop = next < 0 ? raw.size() : next;
            if (stop > i) {
                if (shownFrom < 0) shownFrom = i;
                i = stop - 1;
                continue;
            }
        }
        if (grammar.Feed(raw[i].unicode()) == AnsiGrammar::Unit::Shown) {
            if (shownFrom < 0) shownFrom = i;
        } else if (shownFrom >= 0) {
            text.append(view.sliced(shownFrom, i - shownFrom));
            shownFrom = -1;
        }
    }
    if (shownFrom >= 0) text.append(view.sliced(shownFrom));
    return text;
}

bool StripAnsiBytes(QByteArrayView text, QByteArray* out) {
    const qsizetype first = text.indexOf('\x1B');
    if (first < 0) return false;
    out->reserve(out->size() + text.size());
    out->append(text.first(first));
    AnsiGrammar grammar;
    qsizetype shownFrom = -1;
    for (qsizetype i = first; i < text.size(); ++i) {
        const char b = text[i];
        // Each line starts plain, whatever its line before left open.
        if (b == '\n' || b == '\r') grammar.Reset();
        if (grammar.Feed(char32_t(static_cast<unsigned char>(b))) == AnsiGrammar::Unit::Shown) {
            if (shownFrom < 0) shownFrom = i;
        } else if (shownFrom >= 0) {
            out->append(text.sliced(shownFrom, i - shownFrom));
            shownFrom = -1;
        }
    }
    if (shownFrom >= 0) out->append(text.sliced(shownFrom));
    return true;
}
