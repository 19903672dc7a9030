// Reads any text as an integer by the interval box's rule and by the settings file's rule,
// compares both with a plain reading of their documented grammars, and checks that every int
// survives the trip through its decimal and hexadecimal spellings.

#include "FuzzCheck.h"

#include "Errors.h"
#include "FileActions.h"
#include "IntegerText.h"

#include <QStringList>

#include <cstring>
#include <optional>

namespace {

bool IsDecimalDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool IsHexDigit(QChar c) {
    return IsDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool HasHexPrefix(QStringView s) {
    return s.size() >= 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X');
}

// At least one hexadecimal digit, at most eight once leading zeros are dropped; the bits.
std::optional<std::uint32_t> HexBits(QStringView digits) {
    if (digits.isEmpty()) return std::nullopt;
    for (QChar c : digits)
        if (!IsHexDigit(c)) return std::nullopt;
    while (digits.size() > 1 && digits[0] == u'0') digits = digits.mid(1);
    if (digits.size() > 8) return std::nullopt;
    return std::uint32_t(digits.toString().toULongLong(nullptr, 16));
}

// At least one decimal digit, the signed value within 32 bits.
std::optional<int> DecimalValue(QStringView digits, bool negative) {
    if (digits.isEmpty()) return std::nullopt;
    for (QChar c : digits)
        if (!IsDecimalDigit(c)) return std::nullopt;
    while (digits.size() > 1 && digits[0] == u'0') digits = digits.mid(1);
    if (digits.size() > 10) return std::nullopt;
    const long long magnitude = digits.toString().toLongLong();
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return int(value);
}

int Negated(std::uint32_t bits, bool negative) {
    return int(negative ? 0u - bits : bits);
}

// The interval box's grammar: sign, then "$" or "0x" hexadecimal, or decimal.
std::optional<int> BoxReading(const QString& text) {
    QStringView s = QStringView(text).trimmed();
    bool negative = false;
    if (!s.isEmpty() && (s[0] == u'+' || s[0] == u'-')) {
        negative = s[0] == u'-';
        s = s.mid(1);
    }
    if (!s.isEmpty() && s[0] == u'$') {
        const auto bits = HexBits(s.mid(1));
        return bits ? std::optional<int>(Negated(*bits, negative)) : std::nullopt;
    }
    if (HasHexPrefix(s)) {
        const auto bits = HexBits(s.mid(2));
        return bits ? std::optional<int>(Negated(*bits, negative)) : std::nullopt;
    }
    return DecimalValue(s, negative);
}

// The settings file's grammar: "0x" with more after it, or "$", is hexadecimal without a sign;
// anything else decimal with an optional sign.
std::optional<int> ProfileReading(const QString& text) {
    QStringView s = QStringView(text).trimmed();
    if (s.size() > 2 && HasHexPrefix(s)) {
        const auto bits = HexBits(s.mid(2));
        return bits ? std::optional<int>(int(*bits)) : std::nullopt;
    }
    if (!s.isEmpty() && s[0] == u'$') {
        const auto bits = HexBits(s.mid(1));
        return bits ? std::optional<int>(int(*bits)) : std::nullopt;
    }
    bool negative = false;
    if (!s.isEmpty() && (s[0] == u'+' || s[0] == u'-')) {
        negative = s[0] == u'-';
        s = s.mid(1);
    }
    return DecimalValue(s, negative);
}

void CheckText(const QString& text) {
    const std::optional<int> expected = BoxReading(text);
    const std::optional<int> tried = TryStrToInt(text);
    if (tried != expected) {
        FuzzFailure("TryStrToInt follows the grammar",
                    QStringLiteral("%1: got %2, expected %3")
                        .arg(Units(text), tried ? QString::number(*tried) : QStringLiteral("none"),
                             expected ? QString::number(*expected) : QStringLiteral("none")));
    }
    try {
        const int value = StrToInt(text);
        Require(tried && value == *tried, "StrToInt agrees with TryStrToInt");
    } catch (const KelmoraError& e) {
        Require(!tried, "StrToInt throws only where TryStrToInt has no value");
        Require(e.Message() == QStringLiteral("'%1' は整数ではありません").arg(text),
                "StrToInt names the text as entered");
    }

    // Two defaults tell "not a number" from a number equal to the default.
    const std::optional<int> profile = ProfileReading(text);
    const int withZero = ProfileTextToInt(text, 0);
    const int withOne = ProfileTextToInt(text, 1);
    if (profile) {
        Require(withZero == *profile && withOne == *profile, "ProfileTextToInt follows the grammar");
    } else {
        Require(withZero == 0 && withOne == 1, "ProfileTextToInt gives the default for a non-number");
    }
}

void CheckRoundTrips(int value) {
    const std::uint32_t bits = std::uint32_t(value);
    const QString hex = QString::number(bits, 16);
    const QString decimal = QString::number(value);
    const struct {
        QString text;
        int box;
    } spellings[] = {
        {decimal, value},
        {QStringLiteral(" \t") + decimal + QStringLiteral("  "), value},
        {u'$' + hex, value},
        {u'$' + hex.toUpper(), value},
        {QStringLiteral("0x") + hex, value},
        {QStringLiteral("0X") + hex.toUpper(), value},
        {QStringLiteral("$00000000") + hex, value},
        {QStringLiteral("-$") + hex, int(0u - bits)},
        {QStringLiteral("+0x") + hex, value},
    };
    for (const auto& s : spellings) {
        const std::optional<int> got = TryStrToInt(s.text);
        if (got != s.box) FuzzFailure("StrToInt reads back every spelling of an int", s.text);
        Require(StrToInt(s.text) == s.box, "StrToInt reads back every spelling of an int");
    }
    for (const QString& text : {decimal, u'$' + hex, QStringLiteral("0x") + hex, QStringLiteral(" 0X") + hex + u' '}) {
        if (ProfileTextToInt(text, value ^ 1) != value) FuzzFailure("ProfileTextToInt reads back an int", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(InputBytes(data, size));
    CheckText(text);
    // Each line too, so a corpus of several numbers reaches the grammar's corners one by one.
    for (const QString& line : text.split(u'\n')) {
        if (line.size() != text.size()) CheckText(line);
    }

    if (const auto value = TryStrToInt(text)) CheckRoundTrips(*value);
    int raw = 0;
    if (size > 0) std::memcpy(&raw, data, std::min<std::size_t>(size, sizeof raw));
    CheckRoundTrips(raw);
    return 0;
}
