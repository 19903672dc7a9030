/*
 * Converts a QFont and a text colour to and from the integers the settings file stores. Style
 * flags become bits, and a colour becomes 0x00BBGGRR with a marker for the platform's text colour.
 * A size is stored as a negative pixel height or as points at a given dpi. Each size read back is
 * set as a pixel size clamped to MinFontPixels..MaxFontPixels.
 */
#include "FontSettings.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr std::uint32_t SystemWindowText = 0xFF000008u;

// Rounds value * numerator / denominator to the nearest integer, as the platform's MulDiv.
int MulDiv(int value, int numerator, int denominator) {
    // A dpi of 0 yields 0 rather than a division by zero.
    if (denominator == 0) return 0;
    return int(std::lround(double(value) * numerator / denominator));
}

int PixelHeight(const QFont& font, int dpi) {
    if (font.pixelSize() > 0) return font.pixelSize();
    // Points are rounded first and then scaled: 10.5 pt at 96 dpi rounds to 11, and 11 * 96 / 72 =
    // 14.67 gives 15 pixels.
    return MulDiv(qRound(font.pointSizeF()), dpi, 72);
}

void SetClampedPixels(QFont& font, long long pixels) {
    constexpr long long least = MinFontPixels;
    constexpr long long most = MaxFontPixels;
    // Clamped while still a long long, so a huge stored value cannot overflow the int: 200 becomes
    // 96 and 3 becomes 8.
    font.setPixelSize(int(qBound(least, pixels, most)));
}

}  // namespace

int FontStyleBits(const QFont& font) {
    return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
}

void ApplyFontStyleBits(QFont& font, int bits) {
    font.setBold(bits & 1);
    font.setItalic(bits & 2);
    font.setUnderline(bits & 4);
    font.setStrikeOut(bits & 8);
}

int ColorValue(const QColor& color) {
    if (!color.isValid()) return int(SystemWindowText);
    // Red goes in the low byte and blue in the third, so (255, 128, 0) stores as 0x0080FF.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QColor ColorFromValue(int value) {
    const auto bits = std::uint32_t(value);
    if ((bits >> 24) == 0xFF) return {};
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

int FontHeight(const QFont& font, int dpi) {
    return -PixelHeight(font, dpi);
}

void ApplyFontHeight(QFont& font, int height) {
    // Widened before llabs, so even the most negative int turns positive without overflow.
    SetClampedPixels(font, std::llabs(static_cast<long long>(height)));
}

int FontSize(const QFont& font, int dpi) {
    // Goes through the pixel height: 15 px at 96 dpi is 15 * 72 / 96 = 11.25, which gives 11
    // points.
    return MulDiv(PixelHeight(font, dpi), 72, dpi);
}

void ApplyFontSize(QFont& font, int points, int dpi) {
    // 12 points at 96 dpi is 12 * 96 / 72 = 16 pixels.
    SetClampedPixels(font, std::llround(double(points) * dpi / 72));
}
