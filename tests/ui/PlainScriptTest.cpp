/*
 * Checks DrawsWithoutShaping against a table of strings. Latin, Greek, Cyrillic, Japanese, box and
 * other symbols, tabs, the empty string and even the ligature pairs "fi" and "ffi" count as plain.
 * Arabic, Hebrew, Devanagari, Thai, Hangul, combining marks, joiners, direction marks, variation
 * selectors and emoji outside the BMP do not. Each row is run as a test of its own, named by the
 * row's name.
 */
#include "PlainScript.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the table: plain is the result expected for text, and name becomes the test's name,
// so it must be unique and usable in a gtest name.
struct ShapingCase {
    const char* name;
    const char16_t* text;
    bool plain;
};

class DrawsWithoutShapingTest : public ::testing::TestWithParam<ShapingCase> {};

TEST_P(DrawsWithoutShapingTest, OnlyTextWhoseGlyphsFollowItsCharactersOneByOne) {
    // The view wraps the static literal directly, so no QString is built for the call.
    EXPECT_EQ(DrawsWithoutShaping(QStringView(GetParam().text)), GetParam().plain);
}

// The last argument makes each row's name field its test's name.
INSTANTIATE_TEST_SUITE_P(Table, DrawsWithoutShapingTest,
                         ::testing::Values(ShapingCase{"Ascii", u"2026-12-16 ERROR disk\tfull fi ffi", true},
                                           ShapingCase{"LatinGreekCyrillic", u"café ñ Ωμέγα Привет", true},
                                           ShapingCase{"Japanese", u"エラーが発生しました 致命的 ｶﾀｶﾅ　全角", true},
                                           ShapingCase{"Symbols", u"★ ☆ ♪ → ─┼─ ※", true},
                                           ShapingCase{"Empty", u"", true}, ShapingCase{"Arabic", u"x مرحبا", false},
                                           ShapingCase{"Hebrew", u"log שלום", false},
                                           ShapingCase{"Devanagari", u"नमस्ते", false},
                                           ShapingCase{"Thai", u"สวัสดี", false}, ShapingCase{"Hangul", u"한국어", false},
                                           ShapingCase{"CombiningAccent", u"e\u0301", false},
                                           ShapingCase{"CombiningVoicedMark", u"か\u3099", false},
                                           ShapingCase{"ZeroWidthJoiner", u"a\u200Db", false},
                                           ShapingCase{"DirectionMark", u"a\u200Fb", false},
                                           ShapingCase{"VariationSelector", u"\u2764\uFE0F", false},
                                           ShapingCase{"Emoji", u"ok \U0001F600", false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
