#pragma once

#include <QColor>
#include <QFont>

// The settings file keeps a font the way the original platform described one; these convert.

// Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
int FontStyleBits(const QFont& font);
// Applies the low eight bits of bits as the font's style.
void ApplyFontStyleBits(QFont& font, int bits);

// The stored colour of a text colour: 0x00BBGGRR, or for the platform's text colour (an invalid
// QColor) the system colour "window text", 0xFF000008, which is -16777208 as a signed value.
int ColorValue(const QColor& color);
// The colour a stored value means: any system colour (top byte 0xFF) is the platform's text
// colour, given as an invalid QColor; otherwise the low 24 bits as 0x00BBGGRR.
QColor ColorFromValue(int value);

// The smallest and largest character heights in pixels the view accepts from the settings, so
// no stored value can make the text unreadable.
inline constexpr int MinFontPixels = 8;
inline constexpr int MaxFontPixels = 96;

// The stored height: minus the character height in pixels.
int FontHeight(const QFont& font, int dpi);
// Applies a stored height: negative is the character height in pixels, positive the cell
// height (taken as the same here); clamped to the readable range.
void ApplyFontHeight(QFont& font, int height);
// The size in points at dpi.
int FontSize(const QFont& font, int dpi);
// Applies a size in points at dpi, as a pixel height clamped to the readable range.
void ApplyFontSize(QFont& font, int points, int dpi);
