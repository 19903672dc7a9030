/*
 * Checks that searching raw UTF-8 with Utf8Regex finds what LineMatcher finds in the decoded text.
 * Single buffers are scanned by bytes, and their offsets are converted to code units for the
 * comparison. Other tests pin which queries Compile refuses and which buffers Matchable accepts.
 * Whole documents are then searched with CountMatches and FindMatch, both by default and with
 * decodedOnly set, and the counts, gave-up flags and matches found forward, backward and by
 * wrapping must all agree.
 */
#include "DocumentSearch.h"
#include "Utf8Regex.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <vector>

namespace {

// Case-insensitive unless asked; the third field is true here, and the compile test shows Compile
// refusing a needle when that field is false.
FindQuery Regex(const QString& needle, bool matchCase = false) {
    return {needle, matchCase, true};
}

// The bytes' matches as code-unit offsets of the decoded text.
std::vector<LineMatch> ByBytes(const QByteArray& bytes, const FindQuery& query) {
    const std::unique_ptr<Utf8Regex> regex = Utf8Regex::Compile(query);
    EXPECT_TRUE(regex);
    std::vector<LineMatch> matches;
    if (!regex) return matches;
    // Every buffer in these cases is expected to pass Matchable with validity checking, so the
    // byte scan applies to each of them.
    EXPECT_TRUE(Utf8Regex::Matchable(bytes.constData(), bytes.size(), true));
    std::vector<ByteMatch> found;
    const qint64 count = regex->Scan(bytes.constData(), bytes.size(), &found);
    EXPECT_EQ(count, qint64(found.size()));
    // A scan with no output vector must return the same count as the collecting scan.
    EXPECT_EQ(regex->Scan(bytes.constData(), bytes.size(), nullptr), count);
    // Only the start needs converting: decoding the byte prefix and taking its length gives the
    // unit offset, e.g. a prefix of 日本語 plus a space is 10 bytes but 4 units. The length m.units
    // is used unchanged.
    for (const ByteMatch& m : found) matches.push_back({QString::fromUtf8(bytes.left(m.byte)).size(), m.units});
    return matches;
}

struct SameCase {
    const char* name;
    QByteArray bytes;
    FindQuery query;
    qint64 expected;
};

class BytesMatchAsDecodedTest : public ::testing::TestWithParam<SameCase> {};

TEST_P(BytesMatchAsDecodedTest, FindsWhatTheDecodedMatcherFinds) {
    const SameCase& c = GetParam();
    const std::vector<LineMatch> decoded = LineMatcher(c.query).Matches(QString::fromUtf8(c.bytes));
    EXPECT_EQ(ByBytes(c.bytes, c.query), decoded);
    // The fixed count also checks the decoded matcher, so a result that is wrong in the same way
    // on both sides still fails.
    EXPECT_EQ(qint64(decoded.size()), c.expected);
}

// The zero cases show that empty matches are not reported (x*, ^|$, a lookahead) and that the line
// breaks themselves are never matched. EmptyBetweenMatches counts only its two a's, and
// AcrossABreakIsNone finds only the a b that shares a line.
INSTANTIATE_TEST_SUITE_P(
    Utf8, BytesMatchAsDecodedTest,
    ::testing::Values(
        SameCase{"Japanese", "ログ 監視\n監視する\r\nかんし", Regex("監.|[ぁ-ん]+"), 4},
        SameCase{"JapaneseAfterWide", "日本語 id=1234567 id=7654327", Regex("id=\\d{6}7"), 2},
        SameCase{"AsciiCase", "Error ERROR error", Regex("error"), 3},
        SameCase{"AsciiMatchCase", "Error ERROR error", Regex("error", true), 1},
        SameCase{"UmlautCase", "Äpfel äpfel ÄPFEL", Regex("äpfel"), 3},
        SameCase{"UmlautMatchCase", "Äpfel äpfel ÄPFEL", Regex("Äpfel", true), 1},
        SameCase{"UmlautClassCase", "Ä ä A", Regex("[ä]"), 2},
        SameCase{"FullWidthCase", "ＡＢＣ ａｂｃ AbC", Regex("ａｂｃ"), 2},
        SameCase{"FullWidthRangeCase", "ＡＢＣ ａｂｃ", Regex("[ａ-ｚ]+"), 2},
        SameCase{"KelvinSign", "\xE2\x84\xAA k K", Regex("k"), 3}, SameCase{"SharpS", "ß ẞ ss", Regex("ß"), 2},
        SameCase{"LineAnchors", "ab\r\nab\rab\nab", Regex("^ab$"), 4},
        SameCase{"AnchorsAlone", "ab\r\n\ncd", Regex("^|$"), 0},
        SameCase{"WordBoundaryIsAscii", "foo bar_baz über", Regex("\\b\\w+\\b"), 3},
        SameCase{"DotIsACharacter", "a日本b a😀b a\r\nb", Regex("a..?b"), 2},
        SameCase{"AstralLength", "x😀😀y 😀", Regex("😀+"), 2}, SameCase{"EmptyMatchesNone", "abc\n日本", Regex("x*"), 0},
        SameCase{"EmptyBetweenMatches", "bab日a", Regex("a|"), 2},
        SameCase{"LookaheadOnly", "ab日b", Regex("(?=b)"), 0},
        SameCase{"AcrossABreakIsNone", "a\r\nb a b\n", Regex("a\\s+b"), 1},
        SameCase{"BreakItself", "a\r\nb\rc\n", Regex("\\R|\\n|\\r"), 0},
        SameCase{"RunPastABreak", "ab\ncd\r\nef", Regex("[^x]+"), 3},
        SameCase{"LookBehindABreak", "a\nb\r\nb", Regex("(?<=\\n)b"), 2},
        SameCase{"CrLfDot", "x\r\ny\rz\n", Regex("."), 3}, SameCase{"LoneCrEnd", "y\rz\ry", Regex("y$"), 2},
        SameCase{"NonAsciiClass", "é e É 日", Regex("[^\\x00-\\x7F]"), 3},
        SameCase{"Properties", "日本 abc カナ", Regex("\\p{Han}+|\\p{Katakana}+"), 2}),
    [](const ::testing::TestParamInfo<SameCase>& param) { return std::string(param.param.name); });

// Compile returns null for the \C escape, for an unbalanced group and for a query whose third
// field is false; a plain needle compiles.
TEST(Utf8RegexTest, WhatBytesCannotMatchAlikeIsLeftToTheDecodedText) {
    EXPECT_FALSE(Utf8Regex::Compile(Regex("a\\Cb")));
    EXPECT_FALSE(Utf8Regex::Compile(Regex("a(b")));
    EXPECT_FALSE(Utf8Regex::Compile({QStringLiteral("abc"), false, false}));
    EXPECT_TRUE(Utf8Regex::Compile(Regex("abc")));
}

struct MatchableCase {
    const char* name;
    QByteArray bytes;
    bool checkValid;
    bool matchable;
};

class MatchableTest : public ::testing::TestWithParam<MatchableCase> {};

// With checkValid false, Matchable still rejects a NUL byte but accepts invalid bytes. With it
// true, invalid, cut-off and Surrogate sequences fail as well.
TEST_P(MatchableTest, OnlyBytesThatDecodeOneToOne) {
    const MatchableCase& c = GetParam();
    EXPECT_EQ(Utf8Regex::Matchable(c.bytes.constData(), c.bytes.size(), c.checkValid), c.matchable);
}

INSTANTIATE_TEST_SUITE_P(Utf8, MatchableTest,
                         ::testing::Values(MatchableCase{"Valid", "abcdefgh 日本語 😀 ijklmnop", true, true},
                                           MatchableCase{"Nul", QByteArray("abc\0def", 7), false, false},
                                           MatchableCase{"Invalid", "abcdefgh\xFFxyz", true, false},
                                           MatchableCase{"InvalidNotChecked", "abcdefgh\xFFxyz", false, true},
                                           MatchableCase{"Unfinished", "abcdefgh\xE6\x97", true, false},
                                           MatchableCase{"Surrogate", "\xED\xA0\x80", true, false}),
                         [](const ::testing::TestParamInfo<MatchableCase>& param) {
                             return std::string(param.param.name);
                         });

// The document's search, by bytes and decoded, over whole files: counts, and every match found
// forward and backward with wrapping, in offsets that count CR LF as two.
struct FileCase {
    const char* name;
    QByteArray bytes;
    FindQuery query;
    qint64 expected;
};

// The walk restarts one past each match's offset and stops when a search finds nothing or wraps,
// so each match is taken once, in document order.
std::vector<TextMatch> Forward(const DocumentSnapshot& snapshot, const LineMatcher& matcher,
                               const SearchControl& control) {
    std::vector<TextMatch> found;
    for (qint64 from = 0;;) {
        const FindResult r = FindMatch(snapshot, matcher, from, true, control);
        if (!r.match || r.wrapped) break;
        found.push_back(*r.match);
        from = r.match->offset + 1;
    }
    return found;
}

// The walk starts one position past the last line's end and restarts at each match's offset. The
// list is reversed so it can be compared with Forward's.
std::vector<TextMatch> Backward(const DocumentSnapshot& snapshot, const LineMatcher& matcher,
                                const SearchControl& control) {
    std::vector<TextMatch> found;
    const qint64 last = snapshot.LineCount() - 1;
    for (qint64 from = snapshot.LineCharStart(last) + snapshot.LineUnits(last) + 1;;) {
        const FindResult r = FindMatch(snapshot, matcher, from, false, control);
        if (!r.match || r.wrapped) break;
        found.push_back(*r.match);
        from = r.match->offset;
    }
    std::reverse(found.begin(), found.end());
    return found;
}

class FileBytesAsDecodedTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileBytesAsDecodedTest, CountsAndFindsAlike) {
    const FileCase& c = GetParam();
    const DocumentSnapshot snapshot(TextDocument::FromBytes(c.bytes));
    const LineMatcher matcher(c.query);
    SearchControl decoded;
    decoded.decodedOnly = true;
    const MatchCount bytes = CountMatches(snapshot, matcher, 0);
    const MatchCount text = CountMatches(snapshot, matcher, 0, decoded);
    EXPECT_EQ(bytes.closed + bytes.open, c.expected);
    EXPECT_EQ(text.closed + text.open, c.expected);
    // Since the totals and the open counts must agree, the closed counts agree as well.
    EXPECT_EQ(bytes.open, text.open);
    EXPECT_EQ(bytes.closedGaveUp, text.closedGaveUp);
    EXPECT_EQ(bytes.openGaveUp, text.openGaveUp);
    const std::vector<TextMatch> forward = Forward(snapshot, matcher, {});
    EXPECT_EQ(qint64(forward.size()), c.expected);
    EXPECT_EQ(forward, Forward(snapshot, matcher, decoded));
    EXPECT_EQ(Backward(snapshot, matcher, {}), forward);
    // A backward search from offset 0 both ways must agree on the match and on the wrapped flag.
    const FindResult wrapped = FindMatch(snapshot, matcher, 0, false);
    const FindResult wrappedDecoded = FindMatch(snapshot, matcher, 0, false, decoded);
    EXPECT_EQ(wrapped.match, wrappedDecoded.match);
    EXPECT_EQ(wrapped.wrapped, wrappedDecoded.wrapped);
}

// Lines of Japanese and ASCII in CR LF, some 1.5 MB, so that lines lie on both sides of the 1 MB
// chunk boundary; the line across it holds a star.
QByteArray ManyLines() {
    QByteArray bytes;
    // 3 << 19 is 1,572,864 bytes, so lines go on about half a megabyte past the 1 << 20 boundary.
    for (int i = 0; bytes.size() < (3 << 19); ++i) {
        QByteArray line =
            QStringLiteral("%1 ログ監視 id=%2 😀").arg(i).arg(i * 7919 % 10000000, 7, 10, QChar(u'0')).toUtf8();
        // Only the line that starts before 1,048,576 and would end past it gets the star; e.g. a
        // 90-byte line at 1,048,500 ends at 1,048,592.
        if (bytes.size() < (1 << 20) && bytes.size() + line.size() + 2 > (1 << 20)) line += "★";
        bytes += line + "\r\n";
    }
    return bytes;
}

// One line of 3 MB, searched a window at a time; the windows are cut between characters.
QByteArray LongLine() {
    QByteArray bytes = "head\n";
    // Every id ends in 7 and is followed by a space, so the LongLine pattern needs an id ending in
    // 50007. The closing tail id=1234567 has neither 視 before it nor a space after it.
    for (int i = 0; bytes.size() < (3 << 20); ++i)
        bytes += QStringLiteral("監視 id=%1 ").arg(i % 100000 * 10 + 7).toUtf8();
    return bytes + "\r\ntail id=1234567";
}

// The Nul and InvalidAfterBom literals are split after hex escapes because the letters that follow
// (b, c, d) are hex digits and would otherwise be read into the escape. GivingUpOnALine expects 2
// even though all three of its lines end in 日本 aaa.
INSTANTIATE_TEST_SUITE_P(Files, FileBytesAsDecodedTest,
                         ::testing::Values(FileCase{"CrLfAndLoneCr", "日本 id=1234567\r\nid=7654327 😀\rid=0000007\n",
                                                    Regex("id=\\d{6}7"), 3},
                                           FileCase{"LengthsInUnits", "a😀b\r\nＡ日本ｂ\r\n", Regex("a.b|ａ..Ｂ"), 2},
                                           FileCase{"LineAnchors", "ab\r\nab\rab\nab", Regex("^ab$"), 4},
                                           FileCase{"Nul",
                                                    QByteArray("a\0b id=1234567\na\xE2\x90\x80"
                                                               "b\n",
                                                               22),
                                                    Regex("a\\x{2400}b|id"), 3},
                                           FileCase{"InvalidAfterBom",
                                                    "\xEF\xBB\xBF"
                                                    "ab\xFF"
                                                    "cd\nab\xE2\x90"
                                                    "cd",
                                                    Regex("b.c|b..c"), 2},
                                           FileCase{"UnfinishedAtTheEnd", "id=1234567\n日本\xE8", Regex("本.|id"), 2},
                                           FileCase{"ChunkBoundary", ManyLines(), Regex("★|^\\d*5000 ロ.*😀$"), 5},
                                           FileCase{"LongLine", LongLine(), Regex("視 id=\\d*50007 "), 19},
                                           FileCase{"GivingUpOnALine",
                                                    "日本 aaa\r\n日本 " + QByteArray(30, 'a') + "b 日本 aaa\n日本 aaa",
                                                    Regex("日本 (a+)+$"), 2}),
                         [](const ::testing::TestParamInfo<FileCase>& param) { return std::string(param.param.name); });

}  // namespace
