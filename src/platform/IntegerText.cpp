/*
 * Parses integer text under two rules that share the same digit parsers. TryStrToInt accepts a
 * sign before a decimal number, a "$" hexadecimal number or a "0x" hexadecimal number.
 * ProfileTextToInt accepts a sign only before a decimal number, and falls back to a default value.
 * Hexadecimal numbers keep 32 bits and are read as signed; decimal numbers must fit an int.
 */
#include "IntegerText.h"

#include <QStringView>
#include <cstdint>

namespace {

int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// Hexadecimal digits only, at least one, value within 32 bits; the bits as a signed int.
std::optional<std::uint32_t> ParseHexDigits(QStringView digits) {
    if (digits.isEmpty()) return std::nullopt;
    std::uint32_t value = 0;
    for (QChar c : digits) {
        const int d = HexDigitValue(c);
        // Shifting in another digit once the value is above 0x0FFFFFFF would lose bits. "FFFFFFFF"
        // passes its eighth digit at exactly 0x0FFFFFFF, and a ninth significant digit fails.
        // Leading zeros keep the value at 0, so they never trip this check.
        if (d < 0 || value > 0x0FFFFFFFu) return std::nullopt;
        value = (value << 4) | std::uint32_t(d);
    }
    return value;
}

// Decimal digits only, at least one; the magnitude, capped just past what a negative int holds.
std::optional<std::uint32_t> ParseDecimalDigits(QStringView digits) {
    if (digits.isEmpty()) return std::nullopt;
    // The limit is 2^31, so "-2147483648" can be parsed; "2147483649" fails as soon as its last
    // digit is added.
    constexpr std::uint64_t Limit = 2147483648u;
    std::uint64_t value = 0;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9') return std::nullopt;
        value = value * 10 + std::uint64_t(u - u'0');
        if (value > Limit) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

bool StartsWithHexPrefix(QStringView s) {
    return s.size() >= 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X');
}

// Unsigned arithmetic so that negating the wrapped hexadecimal value of "$80000000" is defined.
int FromBits(std::uint32_t bits, bool negative) {
    // The negation wraps in unsigned arithmetic: "-$1" gives 0xFFFFFFFF, which is -1, and
    // "-$80000000" stays 0x80000000, which is INT_MIN.
    if (negative) bits = 0u - bits;
    return static_cast<int>(bits);
}

std::optional<int> ParseDecimal(QStringView magnitude, bool negative) {
    const auto value = ParseDecimalDigits(magnitude);
    if (!value) return std::nullopt;
    // Without a sign, 2147483648 is out of range, even though ParseDecimalDigits lets it through
    // for the negative case.
    if (!negative && *value > 2147483647u) return std::nullopt;
    return FromBits(*value, negative);
}

}  // namespace

std::optional<int> TryStrToInt(const QString& text) {
    QStringView s = QStringView(text).trimmed();
    bool negative = false;
    if (!s.isEmpty() && (s[0] == u'+' || s[0] == u'-')) {
        negative = s[0] == u'-';
        s = s.mid(1);
    }
    if (!s.isEmpty() && s[0] == u'$') {
        const auto bits = ParseHexDigits(s.mid(1));
        if (!bits) return std::nullopt;
        return FromBits(*bits, negative);
    }
    if (StartsWithHexPrefix(s)) {
        const auto bits = ParseHexDigits(s.mid(2));
        if (!bits) return std::nullopt;
        return FromBits(*bits, negative);
    }
    return ParseDecimal(s, negative);
}

int ProfileTextToInt(const QString& text, int defaultValue) {
    const QStringView s = QStringView(text).trimmed();
    std::optional<int> value;
    // "0x" with nothing after it falls through to the decimal branch, which fails, so the default
    // is returned. A signed "-$10" also reaches the decimal branch, where "$10" fails.
    if (s.size() > 2 && StartsWithHexPrefix(s)) {
        if (const auto bits = ParseHexDigits(s.mid(2))) value = FromBits(*bits, false);
    } else if (!s.isEmpty() && s[0] == u'$') {
        if (const auto bits = ParseHexDigits(s.mid(1))) value = FromBits(*bits, false);
    } else {
        QStringView magnitude = s;
        bool negative = false;
        if (!magnitude.isEmpty() && (magnitude[0] == u'+' || magnitude[0] == u'-')) {
            negative = magnitude[0] == u'-';
            magnitude = magnitude.mid(1);
        }
        value = ParseDecimal(magnitude, negative);
    }
    return value.value_or(defaultValue);
}
