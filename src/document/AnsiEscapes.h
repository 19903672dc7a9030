#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// Escape sequences that programs write into their logs (ECMA-48: colours and styles, cursor
// moves, window titles) read out of one decoded line of text. The text as shown is the line
// without its sequences; the colour sequences (SGR, ESC [ ... m) become style runs over it. Each
// line is read on its own, as less -R reads it: a sequence cut by the end of its line, or one
// never closed, ends with the line, and the next line starts plain. Colours are plain values here;
// the view turns them into the colours of its palette.

// A colour a sequence names: the default one, an entry of the 256-colour palette (0-15 the
// sixteen named colours, 16-231 the colour cube, 232-255 the grey ramp), or an exact colour.
struct AnsiColour {
    enum class Kind : std::uint8_t { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    std::uint32_t value = 0;  // Indexed: 0-255; Rgb: 0xRRGGBB

    bool IsDefault() const { return kind == Kind::Default; }
    bool operator==(const AnsiColour&) const = default;
};

inline AnsiColour IndexedAnsiColour(int index) {
    return {AnsiColour::Kind::Indexed, std::uint32_t(index) & 0xFFu};
}
inline AnsiColour RgbAnsiColour(std::uint32_t rgb) {
    return {AnsiColour::Kind::Rgb, rgb & 0xFFFFFFu};
}

enum AnsiAttribute : std::uint8_t {
    AnsiBold = 1,
    AnsiFaint = 2,
    AnsiItalic = 4,
    AnsiUnderline = 8,
    AnsiInverse = 16,
};

// The colours and attributes (AnsiAttribute bits) in force at a character.
struct AnsiStyle {
    AnsiColour foreground;
    AnsiColour background;
    std::uint8_t attributes = 0;

    bool IsPlain() const { return foreground.IsDefault() && background.IsDefault() && attributes == 0; }
    bool operator==(const AnsiStyle&) const = default;
};

// Units [start, start + length) of the shown text drawn in style (never plain).
struct AnsiRun {
    qsizetype start = 0;
    qsizetype length = 0;
    AnsiStyle style;

    bool operator==(const AnsiRun&) const = default;
};

// Raw units [raw, raw + length) that are hidden just before shown unit shown.
struct AnsiGap {
    qsizetype shown = 0;
    qsizetype raw = 0;
    qsizetype length = 0;

    bool operator==(const AnsiGap&) const = default;
};

// One line read for its sequences.
struct AnsiLine {
    // The line holds no ESC: its shown text is the raw line itself, and text and gaps are empty
    // (runs too, but for the one a style in force from before gives the whole line).
    bool plain = true;
    // The shown text (not plain only).
    QString text;
    // Styled stretches of the shown text, in order, neither overlapping nor empty; neighbours of
    // the same style are one run. Plain text has none.
    std::vector<AnsiRun> runs;
    // Hidden stretches of the raw line, in order of both offsets; two sequences with no shown unit
    // between them are one gap.
    std::vector<AnsiGap> gaps;
    // The style in force at the end, for text that goes on from there (the next piece of a long
    // line).
    AnsiStyle endStyle;

    // The shown text of raw, the line this was read from. O(1).
    QStringView Shown(QStringView raw) const { return plain ? raw : QStringView(text); }
    // The raw offset of shown offset shown (0 to the shown length): the raw unit that shows there,
    // past any sequence hidden before it; the shown length gives the raw length. Never decreasing
    // in shown. O(log gaps).
    qsizetype RawOf(qsizetype shown) const;
    // The shown offset of raw offset raw: an offset inside a hidden sequence (or at its start)
    // gives the place the sequence hides at. Never decreasing in raw. O(log gaps).
    qsizetype ShownOf(qsizetype raw) const;
};

// Reads raw, one decoded line without its line break: every escape sequence is hidden, the SGR
// ones (ESC [ params m) give the runs. raw may also be the part of a line that follows a shown
// character (where no sequence is open), with start the style in force there. A line without ESC
// (U+001B) costs one scan and allocates nothing (unless start is a style: then one run);
// otherwise one pass and the shown text.
AnsiLine ParseAnsiLine(QStringView raw, const AnsiStyle& start = {});

// The shown text of raw: raw itself, shared and not copied, when it holds no ESC. Costs as
// ParseAnsiLine without the runs.
QString StripAnsi(const QString& raw);

// The bytes of text in UTF-8, CP932 or EUC-JP (whole lines or parts that start after a shown
// character, CR and LF ending lines) with every sequence cut out, appended to *out: the bytes of
// the shown text, line breaks kept, so that bytes can be copied or matched as shown without
// decoding them. False, and *out untouched, when text holds no ESC. One scan for no ESC; one pass
// otherwise.
bool StripAnsiBytes(QByteArrayView text, QByteArray* out);

// Whether raw holds an ESC, the only way a line comes to differ from its shown text. One scan.
inline bool HoldsAnsiEscape(QStringView raw) {
    return raw.contains(QChar(0x1B));
}

// Where a line's sequences begin and end, fed a character at a time, so that whatever walks the
// text of a line (the parser, a count of the shown units of bytes being scanned) agrees on what
// is hidden. Its rules: ESC [ opens a control sequence, ended by a final character 0x40-0x7E
// after parameters 0x30-0x3F and intermediates 0x20-0x2F; ESC ] (OSC), ESC P, ESC X, ESC ^ and
// ESC _ open a string, ended by BEL or by ESC \; ESC with intermediates 0x20-0x2F and a final
// 0x30-0x7E is a sequence of its own (ESC ( B, ESC 7, ESC c). A character that can end nothing
// where it stands (a control, DEL, anything past ASCII) ends the sequence before it unhidden, so
// a stray ESC hides itself only; an ESC inside a sequence ends it and opens another.
class AnsiGrammar {
public:
    enum class Unit : std::uint8_t {
        Shown,   // a character of the shown text
        Opens,   // hidden: opens a sequence (ESC)
        Inside,  // hidden: continues it
        Closes,  // hidden: ends it (see ClosedSgr)
    };

    // What character c is, after the characters fed before it on its line. c may be a code point,
    // a UTF-16 code unit, or a byte of UTF-8, CP932 or EUC-JP text: a sequence's characters are
    // ASCII, and ESC is never part of a character there, so all three hide the same text.
    Unit Feed(char32_t c);
    // After Closes: whether the sequence just closed was SGR (ESC [ digits ; : m, no private
    // marker, no intermediate).
    bool ClosedSgr() const { return sgr_; }
    // Whether a sequence is open (its characters so far hidden).
    bool Open() const { return state_ != State::Ground; }
    // A new line begins.
    void Reset() { state_ = State::Ground; }

private:
    enum class State : std::uint8_t { Ground, Escape, EscapeIntermediate, Csi, CsiIntermediate, String };
    Unit Ground(char32_t c);

    State state_ = State::Ground;
    bool sgr_ = false;
    bool csiPlain_ = true;  // parameters only of digits, ';' and ':'
};

// The style after applying the SGR parameters params (the text between "ESC [" and "m") to
// style. Unknown codes are skipped; a colour code cut short ends the sequence there. No
// allocation.
AnsiStyle ApplySgr(AnsiStyle style, QStringView params);
