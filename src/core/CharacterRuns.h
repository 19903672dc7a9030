#pragma once

#include <QStringView>

// The kinds of character a double-click selects a run of, as Japanese text is read: a word of
// letters and digits, kanji, hiragana, katakana (with the long-vowel mark), full-width letters
// and digits, blanks. Every other character (punctuation, symbols) is a run of its own.
enum class CharacterKind { Word, Kanji, Hiragana, Katakana, FullWidth, Blank, Other };

// The kind of code point c.
CharacterKind KindOf(char32_t c);

// Bounds [start, end) of the run of one kind around position in text: the run of the character
// at position, or of the one before it when position is at the end. A surrogate pair counts as
// its one character. {position, position} for an empty text.
struct RunBounds {
    qsizetype start;
    qsizetype end;
};
RunBounds RunAround(QStringView text, qsizetype position);

// The kind of the character that starts at or ends at position of text (for stitching runs of
// neighbouring pieces of text); Other for an empty text.
CharacterKind KindAt(QStringView text, qsizetype position);
CharacterKind KindBefore(QStringView text, qsizetype position);
