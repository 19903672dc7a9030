// Reads any text as an integer by the interval box's rule and by the settings file's rule,
// compares both with their grammars written as patterns, and checks that every int
// survives the trip through its decimal and hexadecimal spellings.

#include "FuzzCheck.h"

#include "Errors.h"
#include "FileActions.h"
#include "IntegerText.h"

#include <QRegularExpression>
#include <QStringList>

#include <charconv>
#include <limits>

#include <cstring>
#include <optional>

namespace {

// The rules, written as patterns over the trimmed text: a different reading from the parser's
// digit loops, so a slip in either shows as a disagreement.
//
// The interval box: an optional sign, then "$" or "0x" and hexadecimal digits, which are the
// int's 32 bits (a minus sign negates them modulo 2^32), or decimal digits, whose signed value
// must fit an int.
const QRegularExpression BoxGrammar(QStringLiteral(R"(\A([+-]?)(?:\$([0-9A-Fa-f]+)|0[xX]([0-9A-Fa-f]+)|([0-9]+))\z)"));
// The settings file: "0x" or "$" and hexadecimal digits, with no sign; or an optional sign and
// decimal digits.
const QRegularExpression ProfileGrammar(QStringLiteral(R"(\A(?:(?:0[xX]|\$)([0-9A-Fa-f]+)|([+-]?)([0-9]+))\z)"));

// The number the digits spell, if it has at most 64 bits.
std::optional<std::uint64_t> Spelled(const QString& digits, int base) {
    const std::string text = digits.toStdString();
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int> FromHexadecimal(const QString& digits, bool negative) {
    const auto value = Spelled(digits, 16);
    if (!value || *value > 0xFFFFFFFFu) return std::nullopt;
    const std::uint32_t bits = std::uint32_t(*value);
    return int(negative ? std::uint32_t(0) - bits : bits);
}

std::optional<int> FromDecimal(const QString& digits, bool negative) {
    const auto magnitude = Spelled(digits, 10);
    if (!magnitude || *magnitude > (std::uint64_t(1) << 31)) return std::nullopt;
    const long long value = negative ? -static_cast<long long>(*magnitude) : static_cast<long long>(*magnitude);
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    return int(value);
}

std::optional<int> BoxReading(const QString& text) {
    const QRegularExpressionMatch m = BoxGrammar.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const bool negative = m.captured(1) == u"-";
    if (m.hasCaptured(2)) return FromHexadecimal(m.captured(2), negative);
    if (m.hasCaptured(3)) return FromHexadecimal(m.captured(3), negative);
    return FromDecimal(m.captured(4), negative);
}

std::optional<int> ProfileReading(const QString& text) {
    const QRegularExpressionMatch m = ProfileGrammar.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    if (m.hasCaptured(1)) return FromHexadecimal(m.captured(1), false);
    return FromDecimal(m.captured(3), m.captured(2) == u"-");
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
