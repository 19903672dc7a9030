/*
 * Checks the ANSI colour helpers against fixed expectations. The sixteen palette colours must read
 * on light and dark windows, while cube, grey and exact colours must come out the same on both.
 * The tests also cover how a style becomes a QTextCharFormat and how runs are clipped to the piece
 * of a line shown. Local helpers compute the WCAG contrast ratio and build styles with unset
 * parts. The last test lays out and paints real text to show that a format appended after the ANSI
 * ones wins where both cover the same characters.
 */
#include "AnsiPalette.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Window colours passed as base and text; the inverse and faint cases below are worked against the
// light pair.
const QColor LightBase(0xFF, 0xFF, 0xFF);
const QColor LightText(0x00, 0x00, 0x00);
const QColor DarkBase(0x1E, 0x1E, 0x1E);
const QColor DarkText(0xDD, 0xDD, 0xDD);

// WCAG's contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        // Each sRGB channel is linearised, with a straight segment below 0.03928 and a 2.4 power
        // curve above, then weighted by how bright the eye sees red, green and blue.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the ratio finite for black: white on black gives (1 + 0.05) / (0 + 0.05) =
    // 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Parts left out stay unset, an empty AnsiColour and no attribute bits, which the format cases
// rely on.
AnsiStyle Style(AnsiColour foreground, AnsiColour background = {}, std::uint8_t attributes = 0) {
    return {foreground, background, attributes};
}

}  // namespace

TEST(AnsiPalette, TheSixteenReadWellOnTheirWindow) {
    EXPECT_FALSE(IsDarkBase(LightBase));
    EXPECT_TRUE(IsDarkBase(DarkBase));
    for (int i = 0; i < 16; ++i) {
        // 3.0 is WCAG's floor for large text; each of the sixteen must reach it on the base of the
        // window its set is chosen for.
        EXPECT_GE(Contrast(AnsiPaletteColour(i, false), LightBase), 3.0) << "light " << i;
        EXPECT_GE(Contrast(AnsiPaletteColour(i, true), DarkBase), 3.0) << "dark " << i;
        // An indexed colour below 16 resolves to the same palette entry, checked here for the dark
        // set.
        EXPECT_EQ(AnsiColourOn(IndexedAnsiColour(i), true), AnsiPaletteColour(i, true)) << i;
    }
    // Black shows on a dark window, white on a light one.
    EXPECT_NE(AnsiPaletteColour(0, true), QColor(Qt::black));
    EXPECT_NE(AnsiPaletteColour(15, false), QColor(Qt::white));
}

TEST(AnsiPalette, CubeGreysAndExactColoursAreTheSameOnEveryWindow) {
    struct Case {
        AnsiColour colour;
        QRgb rgb;
    };
    // The expected values follow the xterm 256-colour layout: 67 is 16 + 1·36 + 2·6 + 3, giving
    // steps 0x5F, 0x87 and 0xAF, and grey 244 is 8 + 10·(244 − 232) = 0x80.
    const Case cases[] = {
        {IndexedAnsiColour(16), 0x000000},   {IndexedAnsiColour(21), 0x0000FF},   {IndexedAnsiColour(67), 0x5F87AF},
        {IndexedAnsiColour(196), 0xFF0000},  {IndexedAnsiColour(208), 0xFF8700},  {IndexedAnsiColour(231), 0xFFFFFF},
        {IndexedAnsiColour(232), 0x080808},  {IndexedAnsiColour(244), 0x808080},  {IndexedAnsiColour(255), 0xEEEEEE},
        {RgbAnsiColour(0x0A141E), 0x0A141E}, {RgbAnsiColour(0xFFFFFF), 0xFFFFFF},
    };
    for (const Case& c : cases) {
        for (bool dark : {false, true}) {
            const QColor colour = AnsiColourOn(c.colour, dark);
            // The mask drops the alpha byte that QColor::rgb() carries on top, so only red, green
            // and blue are compared.
            EXPECT_EQ(colour.rgb() & 0xFFFFFF, c.rgb) << c.colour.value << " dark " << dark;
        }
    }
    EXPECT_FALSE(AnsiColourOn(AnsiColour{}, false).isValid());
}

TEST(AnsiPalette, StylesBecomeFormats) {
    const QColor red = AnsiPaletteColour(1, false);
    const QColor blue = AnsiPaletteColour(4, false);
    struct Case {
        const char* name;
        AnsiStyle style;
        QColor foreground;  // invalid: not set
        QColor background;
        bool bold, italic, underline;
    };
    const QColor none;
    // With no colours set, inverse gives the text LightBase and the background LightText. Both
    // faint values agree with 55% foreground over 45% background: 0.45 × 0xFF ≈ 0x73, and 0.55 ×
    // 0xC8 = 0x6E.
    const Case cases[] = {
        {"foreground", Style(IndexedAnsiColour(1)), red, none, false, false, false},
        {"background", Style({}, IndexedAnsiColour(4)), none, blue, false, false, false},
        {"bold italic underline", Style({}, {}, AnsiBold | AnsiItalic | AnsiUnderline), none, none, true, true, true},
        {"inverse of the defaults", Style({}, {}, AnsiInverse), LightBase, LightText, false, false, false},
        {"inverse of red on blue", Style(IndexedAnsiColour(1), IndexedAnsiColour(4), AnsiInverse), blue, red, false,
         false, false},
        {"faint text", Style({}, {}, AnsiFaint), QColor(0x73, 0x73, 0x73), none, false, false, false},
        {"faint exact colour on black", Style(RgbAnsiColour(0xC8C8C8), RgbAnsiColour(0x000000), AnsiFaint),
         QColor(0x6E, 0x6E, 0x6E), QColor(0, 0, 0), false, false, false},
    };
    for (const Case& c : cases) {
        const QTextCharFormat format = AnsiFormat(c.style, LightText, LightBase);
        // Presence of the property is compared, not just its colour, so a brush left unset is told
        // apart from one set to the default colour.
        EXPECT_EQ(format.hasProperty(QTextFormat::ForegroundBrush), c.foreground.isValid()) << c.name;
        if (c.foreground.isValid()) {
            EXPECT_EQ(format.foreground().color(), c.foreground) << c.name;
        }
        EXPECT_EQ(format.hasProperty(QTextFormat::BackgroundBrush), c.background.isValid()) << c.name;
        if (c.background.isValid()) {
            EXPECT_EQ(format.background().color(), c.background) << c.name;
        }
        EXPECT_EQ(format.fontWeight() == QFont::Bold, c.bold) << c.name;
        EXPECT_EQ(format.fontItalic(), c.italic) << c.name;
        EXPECT_EQ(format.fontUnderline(), c.underline) << c.name;
    }
    // A dark window takes the dark set.
    EXPECT_EQ(AnsiFormat(Style(IndexedAnsiColour(0)), DarkText, DarkBase).foreground().color(),
              AnsiPaletteColour(0, true));
}

TEST(AnsiPalette, RunsAreClippedToThePieceShown) {
    // The runs cover [0,4), [6,9) and [12,17) of the line.
    const std::vector<AnsiRun> runs = {
        {0, 4, Style(IndexedAnsiColour(1))},
        {6, 3, Style({}, {}, AnsiBold)},
        {12, 5, Style(IndexedAnsiColour(2))},
    };
    struct Case {
        qsizetype from, length;
        std::vector<std::pair<int, int>> ranges;  // start, length
    };
    // Each piece is [from, from + length), and starts come back relative to from. For 3 and 7 the
    // piece is [3,10): the first run gives start 0 and length 1, the second start 3 and length 3.
    // [4,6) lies in a gap, and [17,22) begins where the last run ends, so both give nothing.
    const Case cases[] = {
        {0, 20, {{0, 4}, {6, 3}, {12, 5}}},
        {3, 7, {{0, 1}, {3, 3}}},
        {10, 10, {{2, 5}}},
        {4, 2, {}},
        {16, 1, {{0, 1}}},
        {17, 5, {}},
    };
    for (const Case& c : cases) {
        QList<QTextLayout::FormatRange> formats;
        AddAnsiFormats(formats, runs, c.from, c.length, LightText, LightBase);
        // Sizes are asserted first so the indexing below stays inside both lists.
        ASSERT_EQ(size_t(formats.size()), c.ranges.size()) << c.from;
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            EXPECT_EQ(formats[qsizetype(i)].start, c.ranges[i].first) << c.from;
            EXPECT_EQ(formats[qsizetype(i)].length, c.ranges[i].second) << c.from;
        }
    }
}

TEST(AnsiPalette, AColourAddedAfterTheRunsIsDrawnOverThem) {
    // As the view merges them: the sequence's red first, a rule's green over the same text after.
    QList<QTextLayout::FormatRange> formats;
    AddAnsiFormats(formats, {{0, 4, Style(RgbAnsiColour(0xFF0000))}}, 0, 4, LightText, LightBase);
    QTextCharFormat rule;
    rule.setForeground(QColor(0x00, 0xC0, 0x00));
    formats.append({0, 4, rule});
    QFont font;
    font.setPixelSize(40);
    QTextLayout layout(QStringLiteral("MMMM"), font);
    layout.setFormats(formats);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // The image is wide enough for four 40-pixel glyphs and filled white, so only drawn text
    // counts in the tallies.
    QImage image(240, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter is scoped so it ends before the pixels are read.
        QPainter painter(&image);
        layout.draw(&painter, {0, 0});
    }
    int green = 0;
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Loose thresholds take in antialiased edges while keeping the two hues apart; a
            // single red pixel means the earlier format showed through.
            if (c.green() > 150 && c.red() < 80) ++green;
            if (c.red() > 150 && c.green() < 80) ++red;
        }
    }
    EXPECT_GT(green, 50);
    EXPECT_EQ(red, 0);
}
