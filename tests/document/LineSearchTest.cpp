/*
 * Checks that the line search gives the same lines, counts and order with several threads as with
 * one, and the same as matching each line of the document's own text one by one. MixedText builds
 * large inputs with mixed breaks, Japanese words and two very long lines. Search joins every batch
 * the search hands to its sink and checks that the batches follow on from the start line to the
 * last line without a gap. ByLines is the reference: it matches each line as the view shows it.
 * The cases vary encoding, case, regex, inversion and decoded-only mode, and two further tests
 * cover starting at a later line and a sink that stops the search.
 */
#include "LineSearch.h"
#include "TextDocument.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// About size bytes of lines of every length up to a few hundred bytes, ended by LF, CR LF or CR at
// random, some holding "ERROR" or "監視", and two lines longer than a chunk of the walk (one longer
// than a stretch), with matches well inside their windows.
QByteArray MixedText(qint64 size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes;
    // "\n" appears twice among four picks, so LF ends half the lines and CR LF and CR a quarter
    // each.
    static const char* const breaks[] = {"\n", "\r\n", "\r", "\n"};
    while (bytes.size() < size) {
        const qint64 at = bytes.size();
        // The first line that starts in this 400-byte window becomes the long line; its 5 MiB
        // carry the next start well past the window.
        if (at > size / 3 && at < size / 3 + 400) {
            QByteArray line(qint64(5) << 20, 'x');
            // One "ERROR" per megabyte, 500000 bytes in (500000, 1548576, ...): all five lie
            // inside the line, away from its ends.
            for (qint64 k = 0; k < 5; ++k) line.replace((k << 20) + 500000, 5, "ERROR");
            bytes += line + "\r\n";
            continue;
        }
        if (at > 2 * size / 3 && at < 2 * size / 3 + 400) {
            QByteArray line(qint64(5) << 19, 'y');
            // "監視" is six bytes in UTF-8, so replacing six 'y' keeps the line at 2.5 MiB.
            line.replace(700000, 6, "監視");
            bytes += line + "\n";
            continue;
        }
        QByteArray line;
        // From 0 to 39 words, so empty lines occur too.
        const int words = int(random() % 40);
        for (int w = 0; w < words; ++w) {
            // One pick in fifty for each of "ERROR", "error" and "監視"; "word" takes the rest.
            const unsigned pick = random() % 50;
            line += pick == 0 ? "ERROR " : pick == 1 ? "error " : pick == 2 ? "監視 " : "word ";
        }
        bytes += line + breaks[random() % 4];
    }
    return bytes;
}

// Every batch of a search joined: the lines, the counts, and that the batches came in line order
// and covered the lines searched without a gap.
struct Joined {
    std::vector<FoundLine> lines;
    qint64 closed = 0;
    qint64 open = 0;
    SearchOutcome outcome = SearchOutcome::Done;
};

Joined Search(const DocumentSnapshot& snapshot, const FindQuery& query, LineSelection selection, int threads,
              bool decodedOnly = false, qint64 fromLine = 0) {
    Joined joined;
    // next holds where the last batch ended: each batch must begin there, and the last must end at
    // LineCount.
    qint64 next = fromLine;
    SearchControl control;
    control.decodedOnly = decodedOnly;
    joined.outcome = SearchLines(
        snapshot, LineMatcher(query), fromLine, selection, control,
        [&](LineBatch& batch) {
            EXPECT_EQ(batch.first, next);
            next = batch.end;
            joined.lines.insert(joined.lines.end(), batch.lines.begin(), batch.lines.end());
            joined.closed += batch.count.closed;
            joined.open += batch.count.open;
            // true asks the search to go on.
            return true;
        },
        threads);
    EXPECT_EQ(next, snapshot.LineCount());
    return joined;
}

// The lines as the view shows them, matched one by one.
std::vector<FoundLine> ByLines(const TextDocument& document, const FindQuery& query, bool invert) {
    const LineMatcher matcher(query);
    std::vector<FoundLine> lines;
    for (qint64 line = 0; line < document.LineCount(); ++line) {
        const qint64 n = matcher.Scan(document.LineText(line), nullptr);
        const qint64 units = document.LineUnits(line);
        // Inverted, the lines without a match count, except an empty last line, which a final
        // break leaves behind.
        if (invert ? n == 0 && !(line == document.LineCount() - 1 && units == 0) : n > 0)
            lines.push_back({line, units, n});
    }
    return lines;
}

struct WalkCase {
    const char* name;
    QByteArray bytes;
    FindQuery query;
    bool invert;
    bool decodedOnly;
};

class ParallelWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ParallelWalkTest, FindsTheLinesASerialWalkFindsInTheSameOrder) {
    const WalkCase& c = GetParam();
    const auto document = TextDocument::FromBytes(c.bytes);
    const DocumentSnapshot snapshot(document);
    // The second field asks for the lines; with false in both fields below, only counts come back.
    const LineSelection selection{c.invert, true};
    const Joined serial = Search(snapshot, c.query, selection, 1, c.decodedOnly);
    const Joined parallel = Search(snapshot, c.query, selection, 5, c.decodedOnly);
    EXPECT_EQ(serial.outcome, SearchOutcome::Done);
    EXPECT_EQ(parallel.outcome, SearchOutcome::Done);
    EXPECT_EQ(parallel.closed, serial.closed);
    EXPECT_EQ(parallel.open, serial.open);
    ASSERT_EQ(parallel.lines.size(), serial.lines.size());
    EXPECT_TRUE(parallel.lines == serial.lines);
    std::vector<FoundLine> expected = ByLines(*document, c.query, c.invert);
    // The search reports inverted lines with no matches, so the reference's counts are cleared
    // before comparing.
    if (c.invert)
        for (FoundLine& line : expected) line.matches = 0;
    ASSERT_EQ(serial.lines.size(), expected.size());
    EXPECT_TRUE(serial.lines == expected);
    qint64 total = 0;
    // The total is of the matches in every line, whether or not the selection is inverted.
    for (const FoundLine& line : ByLines(*document, c.query, false)) total += line.matches;
    EXPECT_EQ(serial.closed + serial.open, total);
    // The count alone agrees with the lines.
    const Joined counted = Search(snapshot, c.query, {false, false}, 5, c.decodedOnly);
    EXPECT_TRUE(counted.lines.empty());
    EXPECT_EQ(counted.closed + counted.open, total);
}

QByteArray Utf16(const QByteArray& utf8) {
    const QString text = QString::fromUtf8(utf8);
    // The FF FE byte order mark, then the string's UTF-16 code units as they are stored.
    return QByteArray("\xFF\xFE", 2) +
           QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

QByteArray Sjis(const QByteArray& utf8) {
    QStringEncoder encoder("Shift_JIS");
    return encoder.encode(QString::fromUtf8(utf8));
}

const QByteArray& Mixed() {
    // Static, so the 14 MiB text is built once and shared by every case that uses it.
    static const QByteArray bytes = MixedText(qint64(14) << 20, 7);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParallelWalkTest,
    ::testing::Values(WalkCase{"ascii bytes", Mixed(), {"ERROR", true, false}, false, false},
                      WalkCase{"without case", Mixed(), {"error", false, false}, false, false},
                      WalkCase{"japanese regex", Mixed(), {"監視|ERR", false, true}, false, false},
                      WalkCase{"decoded", Mixed(), {"ERROR", true, false}, false, true},
                      WalkCase{"inverted", Mixed(), {"word", true, false}, true, false},
                      WalkCase{"ends without a break", Mixed() + "last ERROR", {"ERROR", true, false}, false, false},
                      WalkCase{"utf-16", Utf16(MixedText(qint64(5) << 20, 3)), {"監視", true, false}, false, false},
                      WalkCase{"shift_jis", Sjis(MixedText(qint64(9) << 20, 5)), {"監視", true, false}, false, false},
                      WalkCase{"no match", Mixed(), {"nowhere", true, false}, false, false},
                      WalkCase{"no match inverted", "a\nb\n", {"nowhere", true, false}, true, false}),
    [](const auto& param) {
        std::string name = param.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(LineSearchTest, FromALineSearchesOnlyTheLinesAfterIt) {
    const auto document = TextDocument::FromBytes("ERROR\nok\nERROR x ERROR\nok\nERROR");
    const DocumentSnapshot snapshot(document);
    const Joined joined = Search(snapshot, {"ERROR", true, false}, {}, 3, false, 2);
    ASSERT_EQ(joined.lines.size(), 2u);
    EXPECT_EQ(joined.lines[0], (FoundLine{2, 13, 2}));
    EXPECT_EQ(joined.lines[1], (FoundLine{4, 5, 1}));
    EXPECT_EQ(joined.closed, 2);
    EXPECT_EQ(joined.open, 1);
}

TEST(LineSearchTest, ASinkThatSaysStopStopsEveryThread) {
    const auto document = TextDocument::FromBytes(Mixed());
    const DocumentSnapshot snapshot(document);
    int batches = 0;
    const SearchOutcome outcome = SearchLines(
        snapshot, LineMatcher(FindQuery{"ERROR", true, false}), 0, {}, {}, [&](LineBatch&) { return ++batches < 2; },
        4);
    EXPECT_EQ(outcome, SearchOutcome::Cancelled);
    EXPECT_EQ(batches, 2);
}

}  // namespace
