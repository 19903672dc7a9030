/*
 * Maps ANSI colour indices and styles to Qt colours and text formats. Indexed colours come from
 * one of two sixteen-colour tables, chosen by the base colour's lightness, or from the computed
 * cube and grey ramp. AnsiFormat combines the colours with inverse and faint into a
 * QTextCharFormat, and AddAnsiFormats clips a line's style runs to a span as layout ranges.
 */
#include "AnsiPalette.h"

#include <QFont>

#include <algorithm>
#include <array>

namespace {

// The sixteen on a light window: black stays, white becomes a grey that shows on white, the
// yellows and greens are deepened to read as text.
constexpr std::array<QRgb, 16> kLight = {
    0x000000, 0xC42B2B, 0x1D8A1D, 0x8F7A00, 0x1F4FB8, 0xA3289E, 0x0A7F96, 0x6B6B6B,
    0x5C5C5C, 0xE03E3E, 0x2AA52A, 0xA89000, 0x3A6FE0, 0xC040C0, 0x1597B0, 0x8C8C8C,
};
// On a dark window: black becomes a grey that shows on it, the blues are lightened.
constexpr std::array<QRgb, 16> kDark = {
    0x6A6A6A, 0xE05252, 0x4EC94E, 0xD6C24A, 0x5C8EF0, 0xCF6FCF, 0x3FC1D6, 0xD0D0D0,
    0x808080, 0xFF6E6E, 0x73E373, 0xF0E06A, 0x84AAFF, 0xEE90EE, 0x6EE0EE, 0xFFFFFF,
};

// How much of the background faint text takes.
constexpr qreal kFaintAmount = 0.45;

// Blends each channel linearly, rounded to nearest, giving an opaque result. For example, 200
// toward 0 at 0.45 gives 110.
QColor Mix(const QColor& from, const QColor& to, qreal amount) {
    const auto channel = [&](int a, int b) { return int(a + (b - a) * amount + 0.5); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

}  // namespace

bool IsDarkBase(const QColor& base) {
    // A lightness of exactly 0.5 counts as light.
    return base.lightnessF() < 0.5;
}

QColor AnsiPaletteColour(int index, bool dark) {
    // Only the low eight bits are kept, so 256 becomes 0 and -1 becomes 255.
    index &= 0xFF;
    if (index < 16) return QColor::fromRgb(dark ? kDark[size_t(index)] : kLight[size_t(index)]);
    if (index < 232) {
        const int cube = index - 16;
        // The six steps give 0, 95, 135, 175, 215 and 255. Index 196 is cube 180, which gives
        // (255, 0, 0).
        const auto level = [](int step) { return step == 0 ? 0 : 55 + 40 * step; };
        return QColor(level(cube / 36), level(cube / 6 % 6), level(cube % 6));
    }
    // Index 232 gives grey 8 and index 255 gives grey 238.
    const int grey = 8 + 10 * (index - 232);
    return QColor(grey, grey, grey);
}

QColor AnsiColourOn(const AnsiColour& colour, bool dark) {
    switch (colour.kind) {
    case AnsiColour::Kind::Default: return {};
    case AnsiColour::Kind::Indexed: return AnsiPaletteColour(int(colour.value), dark);
    case AnsiColour::Kind::Rgb: return QColor::fromRgb(QRgb(colour.value));
    }
    return {};
}

QTextCharFormat AnsiFormat(const AnsiStyle& style, const QColor& text, const QColor& base) {
    const bool dark = IsDarkBase(base);
    QColor foreground = AnsiColourOn(style.foreground, dark);
    QColor background = AnsiColourOn(style.background, dark);
    if (style.attributes & AnsiInverse) {
        // Default colours stand in as the view's text and base, so inverse on a default style
        // draws base-coloured text on a text-coloured background.
        const QColor shownText = foreground.isValid() ? foreground : text;
        foreground = background.isValid() ? background : base;
        background = shownText;
    }
    if (style.attributes & AnsiFaint) {
        // Applied after inverse, so the text is mixed toward whatever background is actually under
        // it.
        const QColor under = background.isValid() ? background : base;
        foreground = Mix(foreground.isValid() ? foreground : text, under, kFaintAmount);
    }
    QTextCharFormat format;
    if (foreground.isValid()) format.setForeground(foreground);
    if (background.isValid()) format.setBackground(background);
    if (style.attributes & AnsiBold) format.setFontWeight(QFont::Bold);
    if (style.attributes & AnsiItalic) format.setFontItalic(true);
    if (style.attributes & AnsiUnderline) format.setFontUnderline(true);
    return format;
}

void AddAnsiFormats(QList<QTextLayout::FormatRange>& formats, const std::vector<AnsiRun>& runs, qsizetype from,
                    qsizetype length, const QColor& text, const QColor& base) {
    const qsizetype to = from + length;
    // Finds the first run that ends after from, which relies on the runs being ordered by start
    // without overlap.
    auto run = std::upper_bound(runs.begin(), runs.end(), from,
                                [](qsizetype at, const AnsiRun& r) { return at < r.start + r.length; });
    for (; run != runs.end() && run->start < to; ++run) {
        const qsizetype start = std::max(run->start, from);
        const qsizetype end = std::min(run->start + run->length, to);
        if (start >= end) continue;
        // For example, a run covering 5..15 with from 10 and length 20 gives a range starting at 0
        // with length 5.
        formats.append({int(start - from), int(end - start), AnsiFormat(run->style, text, base)});
    }
}
