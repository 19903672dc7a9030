/*
 * Turns a highlight rule into one line of text, "options|text colour|background|pattern", for the
 * settings file, and reads it back. RuleToText writes the options as comma-separated words. Only
 * when the pattern holds a character that needs it does it add "escaped" and write the pattern
 * through Escaped. RuleFromText undoes the escapes only when that word is present, so a plain
 * pattern's backslashes are stored as they are.
 */
#include "RuleText.h"

#include <QStringList>

namespace {

// True for a control character, DEL, or a surrogate that is not part of a high-low pair; a
// well-formed pair is skipped as one character.
bool NeedsEscape(QStringView pattern) {
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
        if (c.isHighSurrogate() && (i + 1 == pattern.size() || !pattern[i + 1].isLowSurrogate())) return true;
        if (c.isHighSurrogate()) {
            ++i;
            continue;
        }
        if (c.isLowSurrogate()) return true;
    }
    return false;
}

QString Escaped(QStringView pattern) {
    QString out;
    out.reserve(pattern.size() + 8);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        const bool pairStart = c.isHighSurrogate() && i + 1 < pattern.size() && pattern[i + 1].isLowSurrogate();
        if (pairStart) {
            out += c;
            out += pattern[++i];
        } else if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSurrogate()) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<QString> Unescaped(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'\\') {
            out += u'\\';
            ++i;
            continue;
        }
        // The four characters after "u" must exist. Any other backslash sequence, or a trailing
        // backslash, rejects the whole text.
        if (i + 5 < text.size() && text[i + 1] == u'u') {
            bool ok = false;
            const uint code = text.mid(i + 2, 4).toUInt(&ok, 16);
            if (!ok) return std::nullopt;
            out += QChar(char16_t(code));
            i += 5;
            continue;
        }
        return std::nullopt;
    }
    return out;
}

QString ColourToText(const RuleColour& colour) {
    switch (colour.tone) {
    case RuleTone::None: return {};
    case RuleTone::SoftRed: return QStringLiteral("red");
    case RuleTone::SoftAmber: return QStringLiteral("amber");
    case RuleTone::Grey: return QStringLiteral("grey");
    // Only the low 24 bits are written, as six hex digits: 0xFF8800 gives "#ff8800".
    case RuleTone::Exact: return QStringLiteral("#%1").arg(colour.rgb & 0xFFFFFFu, 6, 16, QChar(u'0'));
    }
    return {};
}

std::optional<RuleColour> ColourFromText(QStringView text) {
    // Colour words are trimmed and compared in lower case, and "gray" is read as grey but written
    // back as "grey".
    const QString t = text.trimmed().toString().toLower();
    if (t.isEmpty()) return RuleColour{};
    if (t == u"red") return RuleColour{RuleTone::SoftRed, 0};
    if (t == u"amber") return RuleColour{RuleTone::SoftAmber, 0};
    if (t == u"grey" || t == u"gray") return RuleColour{RuleTone::Grey, 0};
    // The "#" form needs exactly six characters after it.
    if (t.size() == 7 && t[0] == u'#') {
        bool ok = false;
        const uint rgb = QStringView(t).mid(1).toUInt(&ok, 16);
        if (ok) return ExactColour(rgb);
    }
    return std::nullopt;
}

}  // namespace

QString RuleToText(const HighlightRule& rule) {
    QStringList options;
    if (rule.regex) options << QStringLiteral("regex");
    if (rule.matchCase) options << QStringLiteral("case");
    if (rule.wholeWord) options << QStringLiteral("word");
    if (rule.wholeLine) options << QStringLiteral("line");
    const bool escape = NeedsEscape(rule.pattern);
    if (escape) options << QStringLiteral("escaped");
    return options.join(u',') + u'|' + ColourToText(rule.text) + u'|' + ColourToText(rule.background) + u'|' +
           (escape ? Escaped(rule.pattern) : rule.pattern);
}

// For example, "regex,case|red||ERROR|FATAL" gives a case-sensitive regular-expression rule with
// red text, an empty background field read as RuleColour{}, and the pattern "ERROR|FATAL".
std::optional<HighlightRule> RuleFromText(QStringView text) {
    // The pattern is everything after the third bar, bars of its own included.
    qsizetype bars[3];
    qsizetype from = 0;
    for (qsizetype& bar : bars) {
        bar = text.indexOf(u'|', from);
        if (bar < 0) return std::nullopt;
        from = bar + 1;
    }
    HighlightRule rule;
    // Set here so that a text without the "line" word always gives a match-only rule.
    rule.wholeLine = false;
    bool escaped = false;
    for (QStringView word : text.left(bars[0]).split(u',')) {
        word = word.trimmed();
        if (word.isEmpty()) continue;
        // An unknown option word rejects the whole rule instead of being ignored.
        if (word.compare(u"regex", Qt::CaseInsensitive) == 0)
            rule.regex = true;
        else if (word.compare(u"case", Qt::CaseInsensitive) == 0)
            rule.matchCase = true;
        else if (word.compare(u"word", Qt::CaseInsensitive) == 0)
            rule.wholeWord = true;
        else if (word.compare(u"line", Qt::CaseInsensitive) == 0)
            rule.wholeLine = true;
        else if (word.compare(u"escaped", Qt::CaseInsensitive) == 0)
            escaped = true;
        else
            return std::nullopt;
    }
    const auto textColour = ColourFromText(text.mid(bars[0] + 1, bars[1] - bars[0] - 1));
    const auto background = ColourFromText(text.mid(bars[1] + 1, bars[2] - bars[1] - 1));
    if (!textColour || !background) return std::nullopt;
    rule.text = *textColour;
    rule.background = *background;
    const QStringView pattern = text.mid(bars[2] + 1);
    if (escaped) {
        const auto plain = Unescaped(pattern);
        if (!plain) return std::nullopt;
        rule.pattern = *plain;
    } else {
        rule.pattern = pattern.toString();
    }
    // A rule whose pattern is empty, after unescaping too, is refused.
    if (rule.pattern.isEmpty()) return std::nullopt;
    return rule;
}
