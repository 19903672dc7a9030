/*
 * Classifies code points into the kinds a double-click groups, and finds the run of one kind
 * around a position in UTF-16 text. The helpers in the anonymous namespace read the code point at
 * or just before a position, joining a high and a low surrogate into one. This lets KindAt,
 * KindBefore and RunAround step over a pair as one character. RunAround takes the character at the
 * position, then widens to both sides while the neighbours share its kind.
 */
#include "CharacterRuns.h"

#include <QChar>

#include <algorithm>

namespace {

char32_t CodePointAt(QStringView text, qsizetype position) {
    const QChar c = text[position];
    // A lone surrogate, or a high one at the very end, is returned as its own code unit and
    // classified like that.
    if (c.isHighSurrogate() && position + 1 < text.size() && text[position + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[position + 1]);
    return c.unicode();
}

char32_t CodePointBefore(QStringView text, qsizetype position) {
    const QChar c = text[position - 1];
    if (c.isLowSurrogate() && position >= 2 && text[position - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[position - 2], c);
    return c.unicode();
}

qsizetype Width(char32_t c) {
    return QChar::requiresSurrogates(c) ? 2 : 1;
}

}  // namespace

CharacterKind KindOf(char32_t c) {
    // ASCII is settled here without the script tables: letters, digits and underscore are Word,
    // space and tab are Blank, and all else is Other.
    if (c < 0x80) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            return CharacterKind::Word;
        return c == ' ' || c == '\t' ? CharacterKind::Blank : CharacterKind::Other;
    }
    // The long-vowel marks, full and half width, belong to katakana words (ラーメン, ﾗｰﾒﾝ); the
    // script tables call them common to both kana.
    if (c == 0x30FC || c == 0xFF70) return CharacterKind::Katakana;
    // Full-width digits and Latin letters get their own kind, so a run of them never joins an
    // adjacent ASCII word.
    if ((c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A))
        return CharacterKind::FullWidth;
    switch (QChar::script(c)) {
    case QChar::Script_Han: return CharacterKind::Kanji;
    case QChar::Script_Hiragana: return CharacterKind::Hiragana;
    case QChar::Script_Katakana: return CharacterKind::Katakana;
    default: break;
    }
    // The iteration marks of each script repeat a character of that script.
    if (c == 0x309D || c == 0x309E) return CharacterKind::Hiragana;
    if (c == 0x30FD || c == 0x30FE) return CharacterKind::Katakana;
    // These tests come after the script switch, so a Han, hiragana or katakana character never
    // falls to Blank or Word.
    if (QChar::isSpace(c)) return CharacterKind::Blank;
    if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) return CharacterKind::Word;
    return CharacterKind::Other;
}

CharacterKind KindAt(QStringView text, qsizetype position) {
    if (position < 0 || position >= text.size()) return CharacterKind::Other;
    return KindOf(CodePointAt(text, position));
}

CharacterKind KindBefore(QStringView text, qsizetype position) {
    if (position <= 0 || position > text.size()) return CharacterKind::Other;
    return KindOf(CodePointBefore(text, position));
}

RunBounds RunAround(QStringView text, qsizetype position) {
    if (text.isEmpty()) return {position, position};
    position = std::clamp<qsizetype>(position, 0, text.size());
    // At the end the run is that of the last character: for text "ab" and position 2, position
    // becomes 2 - 1 = 1.
    if (position == text.size()) position -= Width(CodePointBefore(text, position));
    // Inside a surrogate pair: from its first half.
    if (position > 0 && text[position].isLowSurrogate() && text[position - 1].isHighSurrogate()) --position;
    const char32_t first = CodePointAt(text, position);
    const CharacterKind kind = KindOf(first);
    qsizetype start = position;
    qsizetype end = position + Width(first);
    if (kind == CharacterKind::Other) return {start, end};
    while (start > 0 && KindBefore(text, start) == kind) start -= Width(CodePointBefore(text, start));
    while (end < text.size() && KindAt(text, end) == kind) end += Width(CodePointAt(text, end));
    return {start, end};
}
