#include "AnsiEscapes.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Test lines are written with "^[" for ESC and "^G" for BEL.
QString Line(const char* spelled) {
    QString text = QString::fromUtf8(spelled);
    text.replace(QStringLiteral("^["), QString(QChar(0x1B)));
    text.replace(QStringLiteral("^G"), QString(QChar(0x07)));
    return text;
}

QString ColourText(const AnsiColour& colour) {
    if (colour.kind == AnsiColour::Kind::Rgb) return QStringLiteral("#%1").arg(colour.value, 6, 16, QChar(u'0'));
    return QString::number(colour.value);
}

// A style as "f1,b#0a141e,BFIUR" (foreground, background, then bold, faint, italic, underline,
// inverse); "-" for plain.
std::string StyleText(const AnsiStyle& style) {
    QStringList parts;
    if (!style.foreground.IsDefault()) parts << u'f' + ColourText(style.foreground);
    if (!style.background.IsDefault()) parts << u'b' + ColourText(style.background);
    QString flags;
    if (style.attributes & AnsiBold) flags += u'B';
    if (style.attributes & AnsiFaint) flags += u'F';
    if (style.attributes & AnsiItalic) flags += u'I';
    if (style.attributes & AnsiUnderline) flags += u'U';
    if (style.attributes & AnsiInverse) flags += u'R';
    if (!flags.isEmpty()) parts << flags;
    return parts.isEmpty() ? "-" : parts.join(u',').toStdString();
}

// Runs as "start+length:style", space apart.
std::string RunsText(const AnsiLine& line) {
    std::string out;
    for (const AnsiRun& run : line.runs) {
        if (!out.empty()) out += ' ';
        out += std::to_string(run.start) + '+' + std::to_string(run.length) + ':' + StyleText(run.style);
    }
    return out;
}

// The style the parameters give "x" after them.
std::string StyleOfX(const char* params) {
    const QString raw = Line("^[[") + QString::fromUtf8(params) + QStringLiteral("mx");
    const AnsiLine line = ParseAnsiLine(raw);
    EXPECT_EQ(line.text, QStringLiteral("x")) << params;
    if (line.runs.empty()) return "-";
    EXPECT_EQ(line.runs.size(), 1u) << params;
    return StyleText(line.runs[0].style);
}

}  // namespace

TEST(AnsiEscapes, EachCodeGivesItsStyle) {
    struct Case {
        const char* params;
        const char* style;
    };
    const Case cases[] = {
        {"30", "f0"},
        {"31", "f1"},
        {"37", "f7"},
        {"90", "f8"},
        {"97", "f15"},
        {"40", "b0"},
        {"44", "b4"},
        {"100", "b8"},
        {"107", "b15"},
        {"1", "B"},
        {"2", "F"},
        {"3", "I"},
        {"4", "U"},
        {"4:3", "U"},
        {"21", "U"},
        {"7", "R"},
        {"1;2;3;4;7;31;42", "f1,b2,BFIUR"},
        {"01;031", "f1,B"},
        // 256 colours and 24-bit, both with ';' and with ':' (with and without the colour space).
        {"38;5;196", "f196"},
        {"48;5;240", "b240"},
        {"38:5:82", "f82"},
        {"48:5:0", "b0"},
        {"38;2;10;20;30", "f#0a141e"},
        {"48;2;255;0;128", "b#ff0080"},
        {"38:2::10:20:30", "f#0a141e"},
        {"38:2:0:10:20:30", "f#0a141e"},
        {"38:2:10:20:30", "f#0a141e"},
        {"38;5;1;4", "f1,U"},
        {"38;2;1;2;3;1", "f#010203,B"},
        {"38:5:1;4", "f1,U"},
        {"58;5;3;1", "B"},
        // Resets.
        {"", "-"},
        {"0", "-"},
        {"1;31;0", "-"},
        {"1;", "-"},
        {"1;2;22", "-"},
        {"3;23", "-"},
        {"4;24", "-"},
        {"4;4:0", "-"},
        {"7;27", "-"},
        {"31;44;39", "b4"},
        {"31;44;49", "f1"},
        // Colours cut short or out of range, unknown codes.
        {"1;38;5", "B"},
        {"1;38;2;1;2", "B"},
        {"1;38;9;4", "B"},
        {"38;5;256;1", "B"},
        {"38;2;1;2;300;4", "U"},
        {"38:2:1", "-"},
        {"5;6;8;9;53", "-"},
        {"99999999999999999999;1", "B"},
    };
    for (const Case& c : cases) EXPECT_EQ(StyleOfX(c.params), c.style) << c.params;
}

TEST(AnsiEscapes, HidesEverySequenceAndRunsTheStyles) {
    struct Case {
        const char* raw;
        const char* shown;
        const char* runs;
    };
    const Case cases[] = {
        {"^[[32mINFO^[[0m done", "INFO done", "0+4:f2"},
        {"a^[[1;31mb^[[22mc^[[39md", "abcd", "1+1:f1,B 2+1:f1"},
        {"^[[31ma^[[31mb", "ab", "0+2:f1"},
        {"^[[31ma^[[2K^[[1Gb", "ab", "0+2:f1"},
        {"^[[1m\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!", "0+3:B"},
        {"^[[1m^[[m", "", ""},
        // Cut by the line's end, or never closed: hidden to the end of the line.
        {"ok^[[31", "ok", ""},
        {"ok^[[31;", "ok", ""},
        {"^[[31mred^[[", "red", "0+3:f1"},
        {"a^[]0;title text", "a", ""},
        {"a^[P1$r", "a", ""},
        // The rest of CSI, OSC ended by BEL or by ESC \, two-character sequences.
        {"^[[?25lx^[[?25h", "x", ""},
        {"^[[2J^[[H^[[10;20Hy", "y", ""},
        {"^[[>4;1mz", "z", ""},
        {"^[[1 qz", "z", ""},
        {"^[]0;title^Gtext", "text", ""},
        {"^[]8;;http://example.org/^[\\link^[]8;;^[\\.", "link.", ""},
        {"^[]0;\xE6\x97\xA5\xE6\x9C\xAC^Gt", "t", ""},
        {"^[7a^[8", "a", ""},
        {"^[(Bx^[)0y", "xy", ""},
        {"^[c", "", ""},
        {"^[=^[>k", "k", ""},
        // A lone ESC, and characters after ESC that end nothing: only what was read is hidden.
        {"abc^[", "abc", ""},
        {"a^[\x01"
         "b",
         "a\x01"
         "b",
         ""},
        {"a^[\tb", "a\tb", ""},
        {"a^[\xC3\xA9"
         "b",
         "a\xC3\xA9"
         "b",
         ""},
        {"^[[31\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", ""},
        {"^[[31\x7Fz", "\x7Fz", ""},
        {"^[(\xE6\x97\xA5", "\xE6\x97\xA5", ""},
        // An ESC inside a sequence ends it and opens the next.
        {"^[^[[32mx", "x", "0+1:f2"},
        {"^[[31^[[32mx", "x", "0+1:f2"},
        {"^[]0;t^[[1mx", "x", "0+1:B"},
    };
    for (const Case& c : cases) {
        const QString raw = Line(c.raw);
        const AnsiLine line = ParseAnsiLine(raw);
        EXPECT_FALSE(line.plain) << c.raw;
        EXPECT_EQ(line.text, QString::fromUtf8(c.shown)) << c.raw;
        EXPECT_EQ(RunsText(line), c.runs) << c.raw;
        EXPECT_EQ(StripAnsi(raw), QString::fromUtf8(c.shown)) << c.raw;
        // What is hidden and what is shown make up the raw line.
        qsizetype hidden = 0;
        for (const AnsiGap& gap : line.gaps) hidden += gap.length;
        EXPECT_EQ(hidden + line.text.size(), raw.size()) << c.raw;
        for (qsizetype s = 0; s < line.text.size(); ++s) EXPECT_EQ(raw[line.RawOf(s)], line.text[s]) << c.raw << s;
    }
}

TEST(AnsiEscapes, MapsShownAndRawOffsets) {
    // a b [ESC [ 3 1 m] c d [ESC [ 0 m ESC [ K] e
    const QString raw = Line("ab^[[31mcd^[[0m^[[Ke");
    const AnsiLine line = ParseAnsiLine(raw);
    ASSERT_EQ(line.text, QStringLiteral("abcde"));
    const std::vector<AnsiGap> gaps = {{2, 2, 5}, {4, 9, 7}};
    EXPECT_EQ(line.gaps, gaps);
    const qsizetype rawOf[] = {0, 1, 7, 8, 16, 17};
    for (qsizetype s = 0; s <= 5; ++s) EXPECT_EQ(line.RawOf(s), rawOf[s]) << s;
    const qsizetype shownOf[] = {0, 1, 2, 2, 2, 2, 2, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5};
    for (qsizetype r = 0; r <= raw.size(); ++r) EXPECT_EQ(line.ShownOf(r), shownOf[r]) << r;

    // A line that ends hidden maps its shown end past the sequence.
    const AnsiLine cut = ParseAnsiLine(Line("ab^[[3"));
    EXPECT_EQ(cut.RawOf(2), 5);
    EXPECT_EQ(cut.ShownOf(4), 2);
}

TEST(AnsiEscapes, LineWithoutEscapeIsPlainAndNotCopied) {
    for (const QString& raw : {QString(), QStringLiteral("plain text \u65E5\u672C [31m"), QString(70000, u'x')}) {
        const AnsiLine line = ParseAnsiLine(raw);
        EXPECT_TRUE(line.plain);
        EXPECT_TRUE(line.text.isNull());
        EXPECT_TRUE(line.runs.empty());
        EXPECT_TRUE(line.gaps.empty());
        EXPECT_EQ(line.Shown(raw), raw);
        EXPECT_EQ(line.RawOf(3), 3);
        EXPECT_EQ(line.ShownOf(3), 3);
        EXPECT_FALSE(HoldsAnsiEscape(raw));
        const QString stripped = StripAnsi(raw);
        EXPECT_EQ(stripped.constData(), raw.constData());
    }
}

TEST(AnsiEscapes, GrammarReadsCodePointsAsTheParserReadsUnits) {
    // Whatever walks the bytes of a line with code points (a scanner counting shown units) hides
    // what the parser hides: here an OSC title of astral characters and a cut CSI.
    const std::u32string text =
        U"a\x1B]0;\U0001F600\U0001F600\x07"
        U"b\x1B[1m\U0001F600\x1B[3";
    AnsiGrammar grammar;
    qsizetype shownUnits = 0;
    for (char32_t c : text)
        if (grammar.Feed(c) == AnsiGrammar::Unit::Shown) shownUnits += c > 0xFFFF ? 2 : 1;
    EXPECT_TRUE(grammar.Open());
    const QString raw = QString::fromUcs4(text.data(), qsizetype(text.size()));
    EXPECT_EQ(shownUnits, ParseAnsiLine(raw).text.size());
    grammar.Reset();
    EXPECT_EQ(grammar.Feed(U'x'), AnsiGrammar::Unit::Shown);
}

TEST(AnsiEscapes, APartOfALineGoesOnInTheStyleBeforeIt) {
    // A long line read in parts, cut after a shown character: each part starts in the style the
    // one before it ended in, and the parts' runs are the whole line's.
    const QString raw = Line("ab^[[1;31mcd^[[42mef^[[0mgh^[[4mij");
    const AnsiLine whole = ParseAnsiLine(raw);
    ASSERT_EQ(whole.text, QStringLiteral("abcdefghij"));
    for (qsizetype cut = 0; cut <= raw.size(); ++cut) {
        // Only after a shown character (or at the start) is no sequence open.
        if (cut > 0 && whole.ShownOf(cut) == whole.ShownOf(cut - 1)) continue;
        const AnsiLine head = ParseAnsiLine(QStringView(raw).first(cut));
        const AnsiLine tail = ParseAnsiLine(QStringView(raw).sliced(cut), head.endStyle);
        EXPECT_EQ(
            head.Shown(QStringView(raw).first(cut)).toString() + tail.Shown(QStringView(raw).sliced(cut)).toString(),
            whole.text)
            << cut;
        std::vector<AnsiRun> runs = head.runs;
        const qsizetype offset = head.Shown(QStringView(raw).first(cut)).size();
        for (AnsiRun run : tail.runs) {
            run.start += offset;
            if (!runs.empty() && runs.back().style == run.style && runs.back().start + runs.back().length == run.start)
                runs.back().length += run.length;
            else
                runs.push_back(run);
        }
        EXPECT_EQ(runs, whole.runs) << cut;
    }
    EXPECT_EQ(StyleText(whole.endStyle), "U");
    // A part without ESC in a style from before is one run, and stays plain text.
    const AnsiLine plain = ParseAnsiLine(u"xyz", whole.endStyle);
    EXPECT_TRUE(plain.plain);
    ASSERT_EQ(plain.runs.size(), 1u);
    EXPECT_EQ(plain.runs[0], (AnsiRun{0, 3, whole.endStyle}));
}

TEST(AnsiEscapes, GrammarFedBytesHidesWhatTheParserHides) {
    // In UTF-8 (and CP932, EUC-JP) every byte of a sequence is ASCII but in a string's text, which
    // is hidden whole, and ESC is never part of a character: fed the bytes, the grammar keeps the
    // bytes of the shown text, so a search can match the bytes with the sequences cut out.
    const char* const lines[] = {
        "^[[32m\xE6\x97\xA5\xE6\x9C\xAC^[[0m ok",
        "^[]0;\xE6\x97\xA5\xE6\x9C\xAC^Gtitle",
        "^[[31\xE6\x97\xA5^[(\xE6\x9C\xAC^[",
        "a^[\xC3\xA9"
        "b^[]8;;\xF0\x9F\x98\x80^[\\c",
    };
    for (const char* spelled : lines) {
        const QByteArray bytes = Line(spelled).toUtf8();
        AnsiGrammar grammar;
        QByteArray shown;
        for (char b : bytes)
            if (grammar.Feed(char32_t(static_cast<unsigned char>(b))) == AnsiGrammar::Unit::Shown) shown += b;
        EXPECT_EQ(QString::fromUtf8(shown), StripAnsi(Line(spelled))) << spelled;
    }
}

TEST(AnsiEscapes, BytesOfLinesLoseTheirSequencesLineByLine) {
    struct Case {
        const char* bytes;
        const char* shown;
    };
    const Case cases[] = {
        {"^[[32mINFO^[[0m a\n^[[31mERROR^[[0m b\n", "INFO a\nERROR b\n"},
        // Left open, a sequence ends with its line, whichever break ends it.
        {"a^[]0;title\nb^[[3\r\nc^[\rd", "a\nb\r\nc\rd"},
        {"\xE6\x97\xA5^[[1m\xE6\x9C\xAC^[[m", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"^[", ""},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = Line(c.bytes).toUtf8();
        QByteArray out = "kept:";
        EXPECT_TRUE(StripAnsiBytes(bytes, &out)) << c.bytes;
        EXPECT_EQ(out, "kept:" + QByteArray(c.shown)) << c.bytes;
    }
    QByteArray out = "kept";
    EXPECT_FALSE(StripAnsiBytes("no escape\nhere [31m\n", &out));
    EXPECT_EQ(out, "kept");
}
