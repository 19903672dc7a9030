/*
 * Tests the file-wide search against what the view shows. Most tests build a DocumentSnapshot from
 * raw bytes with TextDocument::FromBytes, build a LineMatcher from a FindQuery, and call
 * CountMatches or FindMatch. They then check the counts, offsets and wrap flags against a
 * line-by-line scan, against QRegularExpression over the shown text, or against hand-worked
 * offsets in which every line break counts two units. The DocumentSearcher tests need a
 * QCoreApplication and a running event loop so that its Finished signal reaches the test thread.
 */
#include "DocumentReader.h"
#include "DocumentSearch.h"
#include "DocumentSearcher.h"
#include "Errors.h"
#include "Messages.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Builds a literal query; the third member false marks it as not a regex, which the search code
// reads as query.regex.
FindQuery Plain(const QString& needle, bool matchCase = false) {
    return {needle, matchCase, false};
}

FindQuery Regex(const QString& needle, bool matchCase = false) {
    return {needle, matchCase, true};
}

qint64 Count(const QByteArray& bytes, const FindQuery& query) {
    const DocumentSnapshot snapshot(TextDocument::FromBytes(bytes));
    const MatchCount count = CountMatches(snapshot, LineMatcher(query), 0);
    EXPECT_EQ(count.outcome, SearchOutcome::Done);
    return count.closed + count.open;
}

// The matches the view would highlight, line by line, for the same text: what the file-wide
// search must agree with.
qint64 CountByLines(const QByteArray& bytes, const FindQuery& query) {
    // Scans each line on its own, so a match can never span a break; the file-wide count must
    // reach the same total.
    const auto document = TextDocument::FromBytes(bytes);
    const LineMatcher matcher(query);
    qint64 total = 0;
    for (qint64 line = 0; line < document->LineCount(); ++line)
        total += matcher.Scan(document->LineText(line), nullptr);
    return total;
}

// One counting case: the raw bytes, the query and the number of matches both counting paths must
// report.
struct CountCase {
    const char* name;
    QByteArray bytes;
    FindQuery query;
    qint64 expected;
};

class CountTest : public ::testing::TestWithParam<CountCase> {};

// Both counting paths must give the same expected number, so the file-wide search and the per-line
// highlight cannot drift apart.
TEST_P(CountTest, CountsAsTheLinesShowThem) {
    const CountCase& c = GetParam();
    EXPECT_EQ(Count(c.bytes, c.query), c.expected);
    EXPECT_EQ(CountByLines(c.bytes, c.query), c.expected);
}

// "ア" is 83 41 and "ャ" 83 61 in CP932: their second bytes are "A" and "a". "表" is 95 5C.
const QByteArray kCp932 = QByteArray("A\x83\x41\x83\x61 a\r\n\x95\x5C\\ \x83\x41\r\nxA\xFF", 20);

// Worked case "Regex": id=1234567 matches; id=7654321 does not, since its seventh digit is 1;
// id=0000007 matches; id=123457 has too few digits; so the total is 2. In kCp932, case-sensitive
// "A" finds the lone A and the final A but not the 41 inside ア, giving 2. Without case the lone a
// is added, giving 3. "ア." finds only the first ア, because the second one ends its line.
INSTANTIATE_TEST_SUITE_P(
    Search, CountTest,
    ::testing::Values(
        CountCase{"CaseIgnoredByDefault", "Error x\nerror\nERROR\n", Plain("error"), 3},
        CountCase{"MatchCase", "Error x\nerror\nERROR\n", Plain("error", true), 1},
        CountCase{"NoOverlap", "aaaa\naaa", Plain("aa"), 3},
        CountCase{"NotAcrossLines", "ab\r\ncd\ncd", Plain("bc"), 0},
        CountCase{"LastLineWithoutBreak", "x\nneedle", Plain("needle"), 1},
        CountCase{"Regex", "id=1234567 id=7654321\nid=0000007\r\nid=123457\n", Regex("id=\\d{6}7"), 2},
        CountCase{"RegexNeverAcrossLines", "a\r\nb a b\n", Regex("a\\s+b"), 1},
        CountCase{"RegexAnchorsAtEveryLine", "ab\r\nab\rab\nab", Regex("^ab$"), 4},
        CountCase{"RegexCase", "Abc abc", Regex("abc", true), 1},
        CountCase{"RegexEmptyMatchesNone", "abc\n", Regex("x*"), 0},
        CountCase{"Utf8Japanese", "ログ 監視\n監視\r\nかんし", Plain("監視"), 2},
        CountCase{"Utf8FullWidthCase", "ＡＢＣ ａｂｃ", Plain("ａｂｃ"), 2},
        CountCase{"KelvinSignIsNoK", "\xE2\x84\xAA k K", Plain("k"), 2},
        CountCase{"Cp932AsciiNotInsideDoubleByte", kCp932, Plain("A", true), 2},
        CountCase{"Cp932AsciiWithoutCase", kCp932, Plain("a"), 3}, CountCase{"Cp932Japanese", kCp932, Plain("ア"), 2},
        CountCase{"Cp932BackslashAfterTable", kCp932, Plain("\\"), 1}, CountCase{"Cp932Regex", kCp932, Regex("ア."), 1},
        CountCase{"Utf16", QByteArray("\xFF\xFEh\0i\0\n\0H\0I\0", 12), Plain("hi"), 2},
        CountCase{"BadRegexFindsNothing", "a(b", Regex("a(b"), 0}, CountCase{"EmptyNeedle", "abc", Plain(""), 0}),
    [](const ::testing::TestParamInfo<CountCase>& param) { return std::string(param.param.name); });

// A find case: the start offset and direction, plus the match offset and wrap flag the search must
// report.
struct FindCase {
    const char* name;
    qint64 from;
    bool forward;
    qint64 offset;
    bool wrapped;
};

class FindTest : public ::testing::TestWithParam<FindCase> {};

// "abc" at offsets 0, 9 and 14 (line breaks count two).
TEST_P(FindTest, FindsNextAndPreviousAndWraps) {
    const FindCase& c = GetParam();
    const DocumentSnapshot snapshot(TextDocument::FromBytes("abc xx\r\nyabc\nabc"));
    // The needle is upper case but matching ignores case by default, so it finds the lower-case
    // "abc".
    const FindResult found = FindMatch(snapshot, LineMatcher(Plain("ABC")), c.from, c.forward);
    ASSERT_TRUE(found.match.has_value());
    EXPECT_EQ(found.match->offset, c.offset);
    EXPECT_EQ(found.match->length, 3);
    EXPECT_EQ(found.wrapped, c.wrapped);
}

// A forward search returns a match that starts at from itself, so from 9 gives 9. Backward from 14
// skips the match at 14 and gives 9. Past the last match, or before the first, the search wraps to
// the far end and sets wrapped.
INSTANTIATE_TEST_SUITE_P(
    Search, FindTest,
    ::testing::Values(FindCase{"NextFromStart", 0, true, 0, false}, FindCase{"NextAfterFirst", 1, true, 9, false},
                      FindCase{"NextOnSameLine", 9, true, 9, false}, FindCase{"NextIntoLastLine", 10, true, 14, false},
                      FindCase{"NextWraps", 15, true, 0, true}, FindCase{"PreviousBefore", 14, false, 9, false},
                      FindCase{"PreviousOnFirstLine", 5, false, 0, false},
                      FindCase{"PreviousWraps", 0, false, 14, true}),
    [](const ::testing::TestParamInfo<FindCase>& param) { return std::string(param.param.name); });

// "two" starts at 5 (three units plus a two-unit break). Starting at 6, nothing lies ahead, so the
// search wraps back to the same match. A needle with no match at all yields no match rather than a
// wrap.
TEST(SearchTest, TheOnlyMatchIsFoundAgainAfterWrapping) {
    const DocumentSnapshot snapshot(TextDocument::FromBytes("one\ntwo\n"));
    const FindResult found = FindMatch(snapshot, LineMatcher(Plain("two")), 6, true);
    ASSERT_TRUE(found.match.has_value());
    EXPECT_EQ(found.match->offset, 5);
    EXPECT_TRUE(found.wrapped);
    EXPECT_FALSE(FindMatch(snapshot, LineMatcher(Plain("three")), 0, true).match.has_value());
}

// The unclosed group is reported with an offset at the pattern's end, which is 4 here; a matcher
// with an error is not usable.
TEST(SearchTest, ABadRegexSaysWhereAndWhy) {
    const LineMatcher matcher(Regex("ab(c"));
    EXPECT_FALSE(matcher.IsUsable());
    EXPECT_FALSE(matcher.Error().isEmpty());
    EXPECT_EQ(matcher.ErrorOffset(), 4);
    EXPECT_TRUE(LineMatcher(Regex("ab(c)")).Error().isEmpty());
}

// A line longer than a chunk is searched a window at a time; offsets still count from the start
// of the line, and Japanese text around the cuts keeps its characters whole.
TEST(SearchTest, MatchesInALineLongerThanAChunk) {
    QByteArray line;
    // Each "ログ" is six UTF-8 bytes and two UTF-16 units, so the filler is far longer than one
    // chunk and is searched in windows.
    const QByteArray filler = QByteArray("ログ").repeated(1 << 20);  // 6 MiB, 2 Mi characters
    line += "head\n" + filler + "needle" + filler + filler + filler + "needle" + filler + "\nneedle";
    const DocumentSnapshot snapshot(TextDocument::FromBytes(line));
    const LineMatcher matcher(Plain("needle"));
    const MatchCount count = CountMatches(snapshot, matcher, 0);
    EXPECT_EQ(count.closed, 2);
    EXPECT_EQ(count.open, 1);
    // "head" is four units and its break adds two, so the long line starts at 6.
    const qint64 lineStart = 6;
    // The filler holds 2^20 copies of two units each, so it is 2 << 20 units long.
    const qint64 fillerUnits = 2 << 20;
    // Starting one unit past the first needle skips it. The second needle lies after the first
    // needle's six units and three more fillers: 6 + 4 × fillerUnits + 6.
    const FindResult second = FindMatch(snapshot, matcher, lineStart + fillerUnits + 1, true);
    ASSERT_TRUE(second.match.has_value());
    EXPECT_EQ(second.match->offset, lineStart + 4 * fillerUnits + 6);
    const FindResult back = FindMatch(snapshot, matcher, second.match->offset, false);
    ASSERT_TRUE(back.match.has_value());
    // Searching backward from the second needle's own offset excludes it and lands on the first
    // needle, at lineStart + fillerUnits.
    EXPECT_EQ(back.match->offset, lineStart + fillerUnits);
    const LineMatcher regex(Regex("ne+dle"));
    EXPECT_EQ(CountMatches(snapshot, regex, 0).closed, 2);
}

TEST(SearchTest, CountsFromALineOn) {
    const DocumentSnapshot snapshot(TextDocument::FromBytes("x\nx\nx x\nx"));
    const MatchCount count = CountMatches(snapshot, LineMatcher(Plain("x")), 2);
    EXPECT_EQ(count.closed, 2);
    EXPECT_EQ(count.open, 1);
}

// A UTF-8 log with stray bytes (lines cut inside a character) stays UTF-8; its matches, found in
// the bytes or in the decoded text, sit where the view shows them, each bad sequence one U+FFFD.
TEST(SearchTest, MatchesInUtf8WithStrayBytesAreWhereTheViewShowsThem) {
    // Twenty clean lines come first, then bytes cut inside characters: E3 81, F0 9F 98, E3 81
    // again and a lone FF. Each is one bad sequence, giving the four U+FFFD asserted below.
    QByteArray bytes;
    for (int k = 0; k < 20; ++k) bytes += "ログを監視しています\r\n";
    bytes += "ログ\xE3\x81 監視 \xF0\x9F\x98 監視x\n\xE3\x81\r\n監視\xFF監視\n";
    const auto document = TextDocument::FromBytes(bytes);
    ASSERT_EQ(document->Encoding(), DocumentEncoding::Utf8Bom);
    // The shown text is joined with two-unit breaks, so offsets found in it line up with the
    // search's offsets.
    const QString shown = document->Text(0, document->TextLength(), u"\r\n");
    ASSERT_EQ(shown.count(QChar(0xFFFD)), 4);
    const DocumentSnapshot snapshot(document);
    for (const FindQuery& query : {Plain("監視"), Regex("監視"), Regex("監.x?")}) {
        SCOPED_TRACE(query.needle.toStdString() + (query.regex ? " (regex)" : ""));
        // A literal needle is escaped, so the reference finds the same matches that the plain
        // search should find.
        const QRegularExpression expected(query.regex ? query.needle : QRegularExpression::escape(query.needle));
        std::vector<TextMatch> wanted;
        for (QRegularExpressionMatchIterator it = expected.globalMatch(shown); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            wanted.push_back({m.capturedStart(), m.capturedLength()});
        }
        std::vector<TextMatch> found;
        qint64 from = 0;
        // Each forward search starts one unit past the previous match, so every match is collected
        // once. The first wrapped result means every match has been seen.
        for (;;) {
            const FindResult next = FindMatch(snapshot, LineMatcher(query), from, true);
            ASSERT_TRUE(next.match.has_value());
            if (next.wrapped) break;
            found.push_back(*next.match);
            from = next.match->offset + 1;
        }
        EXPECT_EQ(found, wanted);
        EXPECT_EQ(qint64(wanted.size()), Count(bytes, query));
    }
}

// The snapshot is taken from the loaded file, and then the file is rewritten. Both counting and
// finding must report Stale instead of searching the new bytes as if they were the old ones.
TEST(SearchTest, AFileChangedUnderTheSearchIsStale) {
    QTemporaryDir folder;
    const QString path = WriteTestFile(folder, "log.txt", "first needle\nsecond\n");
    const DocumentRead read = LoadDocumentFileNow(path, nullptr);
    ASSERT_EQ(read.kind, LoadKind::Replaced);
    const DocumentSnapshot snapshot(read.document);
    WriteTestFile(folder, "log.txt", "FIRST NEEDLE\nSECOND\n");
    EXPECT_EQ(CountMatches(snapshot, LineMatcher(Plain("needle")), 0).outcome, SearchOutcome::Stale);
    EXPECT_EQ(FindMatch(snapshot, LineMatcher(Plain("needle")), 0, true).outcome, SearchOutcome::Stale);
}

// A regular expression that gives up on a line (PCRE2's bounds) loses that line's matches past
// the point, never the lines after it: the count goes on at the next line and says how many lines
// gave up, and finding the next or previous match passes over them, in every way a file is
// searched.
struct GiveUpCase {
    // A give-up case: encoding forces a decoding (nullopt lets it be detected), and decodedOnly is
    // copied into SearchControl. The case also holds the matches expected and the number of lines
    // expected to give up.
    const char* name;
    QByteArray bytes;
    std::optional<DocumentEncoding> encoding;
    bool decodedOnly;
    QString pattern;
    qint64 matches;
    qint64 gaveUp;
};

class GiveUpTest : public ::testing::TestWithParam<GiveUpCase> {};

// On a run of thirty a's and a b, (a+)+$ backtracks through every way to split the run.
const QByteArray kGivesUp = QByteArray(30, 'a') + "b";

// The lines are: three "ok aaa" lines, each matching its trailing "aaa"; three runs that give up,
// the last of them without a break; and one empty line. That makes 3 matches and 3 give-ups.
QByteArray GiveUpLines() {
    return "ok aaa\n" + kGivesUp + "\nok aaa\r\n" + kGivesUp + "\r\n\nok aaa\n" + kGivesUp;
}

// Some 3 MB, a line that gives up every thousand lines, so that chunks of 1 MB hold both.
QByteArray ManyGiveUpLines() {
    QByteArray bytes;
    // Line i = 1000 × k (1-based) gives up. That makes 300 lines that give up and 299700 "line ok
    // aaa" lines that match.
    for (int i = 1; i <= 300000; ++i) bytes += i % 1000 == 0 ? "ok " + kGivesUp + "\n" : QByteArray("line ok aaa\n");
    return bytes;
}

// A little-endian byte order mark followed by the QString's UTF-16 units copied in the machine's
// own byte order.
QByteArray Utf16(const QByteArray& utf8) {
    const QString text = QString::fromUtf8(utf8);
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

TEST_P(GiveUpTest, TheSearchGoesOnAtTheNextLine) {
    const GiveUpCase& c = GetParam();
    // A nullopt encoding leaves detection to FromBytes; otherwise the given encoding is used.
    const DocumentSnapshot snapshot(TextDocument::FromBytes(c.bytes, DocumentLimit(), c.encoding));
    // The pattern is compiled case-sensitive (the second argument of Regex).
    const LineMatcher matcher(Regex(c.pattern, true));
    SearchControl control;
    control.decodedOnly = c.decodedOnly;
    const MatchCount count = CountMatches(snapshot, matcher, 0, control);
    EXPECT_EQ(count.closed + count.open, c.matches);
    EXPECT_EQ(count.closedGaveUp + count.openGaveUp, c.gaveUp);
    if (c.matches > 10) {
        // Line 999 gives up: on from it is line 1000's match, back from it line 998's.
        const FindResult next = FindMatch(snapshot, matcher, snapshot.LineCharStart(999), true, control);
        ASSERT_TRUE(next.match.has_value());
        EXPECT_EQ(next.match->offset, snapshot.LineCharStart(1000) + 5);
        const FindResult previous = FindMatch(snapshot, matcher, snapshot.LineCharStart(999) + 5, false, control);
        ASSERT_TRUE(previous.match.has_value());
        EXPECT_EQ(previous.match->offset, snapshot.LineCharStart(998) + 5);
        return;
    }
    // Each match once forward and once backward, in order, and the last wraps to the first.
    std::vector<TextMatch> forward;
    // The loop stops at the first wrap, and the size bound caps it at matches + 1 iterations, so a
    // search that never wraps cannot loop forever.
    for (qint64 from = 0; qint64(forward.size()) <= c.matches;) {
        const FindResult found = FindMatch(snapshot, matcher, from, true, control);
        ASSERT_TRUE(found.match.has_value());
        if (found.wrapped) break;
        forward.push_back(*found.match);
        from = found.match->offset + found.match->length;
    }
    EXPECT_EQ(qint64(forward.size()), c.matches);
    if (forward.empty()) return;
    std::vector<TextMatch> backward;
    // Starting one unit past the last match lets the backward search return that match first. Each
    // later step starts at the match just found, which excludes it.
    for (qint64 from = forward.back().offset + 1; qint64(backward.size()) <= c.matches;) {
        const FindResult found = FindMatch(snapshot, matcher, from, false, control);
        ASSERT_TRUE(found.match.has_value());
        if (found.wrapped) break;
        backward.push_back(*found.match);
        from = found.match->offset;
    }
    // Backward matches arrive last to first; once reversed, they must equal the forward list
    // exactly.
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
}

// In MatchesBeforeTheGiveUpStay, the first x matches, the run of a's then gives up and loses the x
// after it, and the next line's x still matches: 2 matches, 1 give-up. The Cp932 case puts a
// double-byte ア before the lines.
INSTANTIATE_TEST_SUITE_P(
    Search, GiveUpTest,
    ::testing::Values(GiveUpCase{"Utf8Bytes", GiveUpLines(), std::nullopt, false, "(a+)+$", 3, 3},
                      GiveUpCase{"Utf8Decoded", GiveUpLines(), std::nullopt, true, "(a+)+$", 3, 3},
                      GiveUpCase{"Cp932", "\x83\x41 " + GiveUpLines(), DocumentEncoding::Cp932, false, "(a+)+$", 3, 3},
                      GiveUpCase{"Utf16", Utf16(GiveUpLines()), std::nullopt, false, "(a+)+$", 3, 3},
                      GiveUpCase{"MatchesBeforeTheGiveUpStay", "x " + kGivesUp + " x\nx", std::nullopt, false,
                                 "x|(a+)+$", 2, 1},
                      GiveUpCase{"MatchesBeforeTheGiveUpStayDecoded", "x " + kGivesUp + " x\nx", std::nullopt, true,
                                 "x|(a+)+$", 2, 1},
                      GiveUpCase{"ManyChunks", ManyGiveUpLines(), std::nullopt, false, "ok (a+)+$", 299700, 300},
                      GiveUpCase{"ManyChunksDecoded", ManyGiveUpLines(), std::nullopt, true, "ok (a+)+$", 299700, 300}),
    [](const ::testing::TestParamInfo<GiveUpCase>& param) { return std::string(param.param.name); });

// A line searched in windows gives up in each of them, and is one line that gave up.
TEST(SearchTest, ALongLineThatGivesUpIsCountedOnce) {
    // The single run of give-ups is grown past 5 MiB, so it spans several windows. It must still
    // count as one closed line that gave up, between the two "ok aaa" matches.
    QByteArray bytes = "ok aaa\n";
    while (bytes.size() < (5 << 20)) bytes += kGivesUp + " ";
    bytes += "\nok aaa";
    const DocumentSnapshot snapshot(TextDocument::FromBytes(bytes));
    const MatchCount count = CountMatches(snapshot, LineMatcher(Regex("(a+)+$")), 0);
    EXPECT_EQ(count.closed + count.open, 2);
    EXPECT_EQ(count.closedGaveUp, 1);
    EXPECT_EQ(count.openGaveUp, 0);
}

class SearcherTest : public ::testing::Test {
protected:
    // Creates the application at most once for the whole process. argc and argv are static because
    // QCoreApplication requires them to outlive it.
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "kelmora_document_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    // Runs the event loop until the result for ticket arrives (bounded, so a bug cannot hang the
    // suite); every result delivered meanwhile is kept.
    const SearchResult* WaitFor(qint64 ticket) { return WaitFor(searcher, ticket); }
    // The handler's context is the local loop, so the connection ends when the loop is destroyed.
    // Returns nullptr if the 30-second bound fires first.
    const SearchResult* WaitFor(DocumentSearcher& from, qint64 ticket) {
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&from, &DocumentSearcher::Finished, &loop, [&](const SearchResult& result) {
            results.push_back(result);
            if (result.ticket == ticket) loop.quit();
        });
        bound.start(30000);
        loop.exec();
        return results.empty() || results.back().ticket != ticket ? nullptr : &results.back();
    }

    // Builds a request over the bytes with a plain matcher and leaves the other fields at their
    // SearchRequest defaults.
    static SearchRequest CountIn(const QByteArray& bytes, const QString& needle) {
        SearchRequest request;
        request.snapshot = std::make_shared<DocumentSnapshot>(TextDocument::FromBytes(bytes));
        request.matcher = LineMatcher(Plain(needle));
        return request;
    }

    DocumentSearcher searcher;
    std::vector<SearchResult> results;
};

// A reload while a count runs: the count starts again on the new text, and only its result
// arrives.
TEST_F(SearcherTest, ANewerRequestSupersedesTheOneUnderWay) {
    // The text has 2^20 lines with one needle each. The newer request adds one line, so its count
    // is (1 << 20) + 1. The single result delivered shows that the first request's result never
    // arrived.
    const QByteArray big = QByteArray("a line with a needle in it\n").repeated(1 << 20);
    searcher.Start(CountIn(big, "needle"));
    const qint64 newer = searcher.Start(CountIn(big + "needle\n", "needle"));
    EXPECT_TRUE(searcher.IsSearching());
    const SearchResult* result = WaitFor(newer);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(result->count.closed, (1 << 20) + 1);
    EXPECT_FALSE(searcher.IsSearching());
}

// A search that fails on the searcher's thread (its memory cannot be had, say) is delivered as an
// error for the bar, and the thread serves the next request.
TEST_F(SearcherTest, AFailureIsDeliveredAndTheThreadGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString error;
    };
    const Case cases[] = {
        {"OutOfMemory", [] { throw std::bad_alloc(); }, FindFailedText(FindNoMemoryText())},
        {"OwnError", [] { throw KelmoraError(QStringLiteral("読めません")); },
         FindFailedText(QStringLiteral("読めません"))},
        {"OtherError", [] { throw std::runtime_error("broken"); }, FindFailedText(QStringLiteral("broken"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        DocumentSearcher failing(
            [&c](const SearchRequest& request, const SearchControl& control, SearchResult* result) {
                // The failure is raised before any counting, so the failed result must carry a
                // zero count alongside the error.
                if (request.fromLine == 0) c.fail();
                result->count = CountMatches(*request.snapshot, request.matcher, request.fromLine, control);
            },
            nullptr);
        const SearchResult* failed = WaitFor(failing, failing.Start(CountIn("two\ntwo\n", "two")));
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->error, c.error);
        EXPECT_EQ(failed->count.closed, 0);
        EXPECT_FALSE(failing.IsSearching());
        SearchRequest next = CountIn("two\ntwo\n", "two");
        next.fromLine = 1;
        const SearchResult* served = WaitFor(failing, failing.Start(next));
        ASSERT_NE(served, nullptr);
        EXPECT_TRUE(served->error.isEmpty());
        EXPECT_EQ(served->count.closed, 1);
    }
}

// "two" starts at offset 5 (three units plus a two-unit break); the result arrives through the
// Finished signal.
TEST_F(SearcherTest, FindsOffTheCallersThread) {
    SearchRequest request = CountIn("one\ntwo\n", "two");
    request.kind = SearchRequest::Kind::Find;
    request.from = 0;
    const SearchResult* result = WaitFor(searcher.Start(request));
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->find.match.has_value());
    EXPECT_EQ(result->find.match->offset, 5);
}

}  // namespace
