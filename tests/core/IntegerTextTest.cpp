/*
 * Checks integer parsing from text. TryStrToInt returns nullopt for exactly the texts on which
 * StrToInt throws KelmoraError, and the error message quotes the text as typed. ProfileTextToInt
 * reads settings values and returns the caller's default for any text it cannot read.
 */
#include "Errors.h"
#include "FileActions.h"
#include "IntegerText.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

struct StrToIntCase {
    const char* text;
    std::optional<int> expected;  // nullopt: not an integer
};

class StrToIntTest : public ::testing::TestWithParam<StrToIntCase> {};

// Every case goes through both functions, so they must agree on which texts are integers.
TEST_P(StrToIntTest, ConvertsOrRefuses) {
    const StrToIntCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(TryStrToInt(text), c.expected);
    if (c.expected) {
        EXPECT_EQ(StrToInt(text), *c.expected);
    } else {
        try {
            StrToInt(text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const KelmoraError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' は整数ではありません").arg(text));
        }
    }
}

// Accepted forms are blanks around the number, a sign, leading zeros, and $ or 0x hex in either
// case, with a sign allowed before $. Hex is read as 32 bits, so $FFFFFFFF is -1 and $80000000 is
// INT_MIN. Decimal outside int range, hex past 32 bits, bare prefixes, fractions and full-width
// digits are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToIntTest,
    ::testing::Values(
        StrToIntCase{"1000", 1000}, StrToIntCase{"$3E8", 1000}, StrToIntCase{"$3e8", 1000}, StrToIntCase{"-1", -1},
        StrToIntCase{"0", 0}, StrToIntCase{"+7", 7}, StrToIntCase{" 42 ", 42}, StrToIntCase{"\t42\t", 42},
        StrToIntCase{"007", 7}, StrToIntCase{"0x1F4", 500}, StrToIntCase{"0X1f4", 500}, StrToIntCase{"$FFFFFFFF", -1},
        StrToIntCase{"$80000000", INT_MIN}, StrToIntCase{"$0000000001", 1}, StrToIntCase{"-$10", -16},
        StrToIntCase{"2147483647", INT_MAX}, StrToIntCase{"-2147483648", INT_MIN}, StrToIntCase{"abc", std::nullopt},
        StrToIntCase{"", std::nullopt}, StrToIntCase{"   ", std::nullopt}, StrToIntCase{"12abc", std::nullopt},
        StrToIntCase{"1 2", std::nullopt}, StrToIntCase{"+-1", std::nullopt}, StrToIntCase{"-", std::nullopt},
        StrToIntCase{"2147483648", std::nullopt}, StrToIntCase{"-2147483649", std::nullopt},
        StrToIntCase{"99999999999999999999", std::nullopt}, StrToIntCase{"$", std::nullopt},
        StrToIntCase{"0x", std::nullopt}, StrToIntCase{"$100000000", std::nullopt}, StrToIntCase{"$1G", std::nullopt},
        StrToIntCase{"1.5", std::nullopt}, StrToIntCase{"１２", std::nullopt}));

// The message keeps the blanks of ' x ' instead of quoting the trimmed text.
TEST(StrToIntMessageTest, QuotesTheTextAsEntered) {
    try {
        StrToInt(QStringLiteral(" x "));
        FAIL() << "no error";
    } catch (const KelmoraError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("' x ' は整数ではありません"));
    }
    try {
        StrToInt(QStringLiteral("abc"));
        FAIL() << "no error";
    } catch (const KelmoraError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' は整数ではありません"));
    }
}

struct ProfileIntCase {
    const char* text;
    int expected;  // with the default -99
};

class ProfileTextToIntTest : public ::testing::TestWithParam<ProfileIntCase> {};

TEST_P(ProfileTextToIntTest, FollowsTheSettingsRule) {
    // Every unreadable text returns -99 here, including a bare prefix, a sign before 0x, and
    // trailing letters. 0xFF000008 reads as -16777208, the same value as its decimal form, because
    // hex is taken as 32 bits.
    EXPECT_EQ(ProfileTextToInt(QString::fromUtf8(GetParam().text), -99), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileTextToIntTest,
    ::testing::Values(ProfileIntCase{"500", 500}, ProfileIntCase{"-12", -12}, ProfileIntCase{"+7", 7},
                      ProfileIntCase{"0x1F4", 500}, ProfileIntCase{"0X1f4", 500}, ProfileIntCase{"$1F4", 500},
                      ProfileIntCase{"0x", -99}, ProfileIntCase{"0x1", 1}, ProfileIntCase{"abc", -99},
                      ProfileIntCase{"", -99}, ProfileIntCase{"2147483648", -99},
                      ProfileIntCase{"-2147483648", INT_MIN}, ProfileIntCase{"$FFFFFFFF", -1},
                      ProfileIntCase{"0xFF000008", -16777208}, ProfileIntCase{"-16777208", -16777208},
                      ProfileIntCase{" 42 ", 42}, ProfileIntCase{"0", 0}, ProfileIntCase{"$", -99},
                      ProfileIntCase{"0x1G", -99}, ProfileIntCase{"-0x10", -99}, ProfileIntCase{"12abc", -99}));

}  // namespace
