#include "LineIndex.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr qint64 kGiB = qint64(1) << 30;
constexpr qint64 k4GiB = qint64(1) << 32;

struct Lines {
    int width = 1;
    std::vector<LineRecord> records;
};

LineRecord Ascii(qint64 bytes, int breakBytes = 1) {
    return {bytes, bytes, breakBytes};
}
// A line of three-byte characters: a third as many code units as bytes.
LineRecord Kana(qint64 bytes, int breakBytes = 1) {
    return {bytes, bytes / 3, breakBytes};
}

// count lines of random lengths below maxBytes, with CR LF breaks and deficits (UTF-16: code units
// of two bytes, surrogate pairs aside) as often as the odds say, from seed.
Lines Random(int width, qint64 count, qint64 maxBytes, int crlfPercent, int deficitPercent, unsigned seed) {
    std::mt19937 random(seed);
    Lines lines{width, {}};
    for (qint64 i = 0; i < count; ++i) {
        const qint64 units = std::uniform_int_distribution<qint64>(0, maxBytes / width)(random);
        qint64 deficit = 0;
        if (units > 0 && int(random() % 100) < deficitPercent)
            deficit = std::uniform_int_distribution<qint64>(1, width == 1 ? 2 * units : units / 2 + 1)(random);
        const bool crlf = int(random() % 100) < crlfPercent;
        const qint64 bytes = width == 1 ? units + deficit : 2 * units;
        lines.records.push_back({bytes, units - (width == 1 ? 0 : std::min(units, deficit)), (crlf ? 2 : 1) * width});
    }
    return lines;
}

// Blocks of ASCII LF lines and blocks of mixed ones by turns, so that some blocks carry masks and
// the ones beside them none.
Lines PlainAndMixed() {
    const Lines mixed = Random(1, 10 * kLinesPerBlock, 300, 30, 30, 7);
    Lines lines{1, {}};
    for (int block = 0; block < 20; ++block)
        for (int k = 0; k < kLinesPerBlock; ++k)
            lines.records.push_back(block % 2 == 0 ? Ascii(40 + k)
                                                   : mixed.records[size_t(block / 2 * kLinesPerBlock + k)]);
    lines.records.push_back(Ascii(5));
    return lines;
}

// A first line of first bytes, then blocks that each begin with a line of next bytes; all other
// lines are empty (so the second block starts first + kLinesPerBlock bytes and, in ASCII,
// first + 2 * kLinesPerBlock characters in), and the lines are of three-byte characters or ASCII.
Lines LongThenEmpty(qint64 first, qint64 next, int blocks, bool kana) {
    Lines lines{1, {}};
    for (int block = 0; block < blocks; ++block)
        for (int k = 0; k < kLinesPerBlock; ++k) {
            const qint64 bytes = k != 0 ? 0 : block == 0 ? first : next;
            lines.records.push_back(kana ? Kana(bytes) : Ascii(bytes));
        }
    lines.records.push_back(Ascii(1));
    return lines;
}

// Lines of gigabytes: every block spans hundreds of them, so every block needs a base of its own.
Lines Gigabytes() {
    Lines lines = Random(1, 5 * kLinesPerBlock + 9, 40, 50, 50, 11);
    for (size_t i = 0; i < lines.records.size(); i += 3) {
        LineRecord& r = lines.records[i];
        r.contentBytes += 3 * kGiB + qint64(i);
        r.units += kGiB + qint64(i);
    }
    return lines;
}

// Where each line starts in the file and in the text, by summing.
struct Starts {
    std::vector<qint64> bytes{0};
    std::vector<qint64> chars{0};
};

Starts StartsOf(const Lines& lines) {
    Starts starts;
    for (const LineRecord& r : lines.records) {
        starts.bytes.push_back(starts.bytes.back() + r.contentBytes + r.breakBytes);
        starts.chars.push_back(starts.chars.back() + r.units + 2);
    }
    return starts;
}

// Every read of every line against the sums.
void ExpectReads(const LineIndex& index, const IndexTail& tail, const Lines& lines, const std::string& what) {
    const Starts starts = StartsOf(lines);
    const qint64 count = qint64(lines.records.size());
    ASSERT_EQ(tail.blocks * kLinesPerBlock + tail.count, count) << what;
    for (qint64 i = 0; i < count; ++i) {
        SCOPED_TRACE(what + ", line " + std::to_string(i));
        const LineRecord expected = lines.records[size_t(i)];
        const LineRecord got = index.Record(tail, LineNumber(i));
        ASSERT_EQ(got.contentBytes, expected.contentBytes);
        ASSERT_EQ(got.units, expected.units);
        ASSERT_EQ(got.breakBytes, expected.breakBytes);
        ASSERT_EQ(index.ByteStart(tail, LineNumber(i)).get(), starts.bytes[size_t(i)]);
        ASSERT_EQ(index.CharStart(tail, LineNumber(i)).get(), starts.chars[size_t(i)]);
        const qint64 byteEnd = starts.bytes[size_t(i) + 1];
        const qint64 charEnd = starts.chars[size_t(i) + 1];
        ASSERT_EQ(index.LineOfByte(tail, ByteOffset(starts.bytes[size_t(i)])).get(), i);
        ASSERT_EQ(index.LineOfByte(tail, ByteOffset(byteEnd - 1)).get(), i);
        ASSERT_EQ(index.LineOfChar(tail, CharOffset(starts.chars[size_t(i)])).get(), i);
        ASSERT_EQ(index.LineOfChar(tail, CharOffset(charEnd - 1)).get(), i);
    }
}

void ExpectSameTail(const IndexTail& a, const IndexTail& b, const std::string& what) {
    EXPECT_EQ(a.blocks, b.blocks) << what;
    EXPECT_EQ(a.bases, b.bases) << what;
    EXPECT_EQ(a.streamSize, b.streamSize) << what;
    EXPECT_EQ(a.byteBase, b.byteBase) << what;
    EXPECT_EQ(a.charBase, b.charBase) << what;
    EXPECT_EQ(a.count, b.count) << what;
}

struct IndexCase {
    std::string name;
    std::function<Lines()> lines;
    // Whether the lines also go in as encoded runs (only lines a chunk can hold: the run counts
    // its offsets in 32 bits).
    bool runs;
    // The bases the lines must need at least, so that the case reaches what it is about.
    qint64 minBases;
};

// The lines appended one by one, and as runs of many lengths between lines appended alone (as a
// scan closes a chunk's first lines, then takes its run), read back the same as their sums say.
TEST(LineIndex, ReadsBackWhatWasAppendedAloneOrInRuns) {
    const std::vector<IndexCase> cases = {
        {"ASCII lines with LF", [] { return Random(1, 3000, 120, 0, 0, 1); }, true, 1},
        {"mixed CR LF and deficits", [] { return Random(1, 5000, 400, 40, 40, 2); }, true, 1},
        {"UTF-16 lines", [] { return Random(2, 3000, 300, 30, 20, 3); }, true, 1},
        {"plain blocks beside mixed ones", PlainAndMixed, true, 1},
        {"CR LF in every line, deficit in none", [] { return Random(1, 700, 90, 100, 0, 4); }, true, 1},
        // Past a base's blocks into the next base, runs crossing the change.
        {"more blocks than a base holds",
         [] { return Random(1, kBlocksPerBase * kLinesPerBlock + 3000, 200, 20, 30, 5); }, true, 2},
        {"byte offset one below its overflow", [] { return LongThenEmpty(k4GiB - kLinesPerBlock - 1, 1, 3, true); },
         false, 2},
        {"byte offset at its overflow", [] { return LongThenEmpty(k4GiB - kLinesPerBlock, 1, 3, true); }, false, 2},
        {"byte offset past its overflow", [] { return LongThenEmpty(k4GiB - kLinesPerBlock + 1, 1, 3, true); }, false,
         2},
        // ASCII counts more characters than bytes: the character offset overflows first.
        {"character offset at its overflow", [] { return LongThenEmpty(k4GiB - 2 * kLinesPerBlock, 1, 3, false); },
         false, 2},
        {"character offset past its overflow",
         [] { return LongThenEmpty(k4GiB - 2 * kLinesPerBlock + 1, 1, 3, false); }, false, 2},
        {"lines of gigabytes", Gigabytes, false, 5},
    };
    for (const IndexCase& c : cases) {
        const Lines lines = c.lines();
        LineIndex alone(qint64(4) << 20);
        IndexTail aloneTail;
        aloneTail.width = lines.width;
        for (const LineRecord& r : lines.records) ASSERT_TRUE(alone.Append(aloneTail, r)) << c.name;
        EXPECT_GE(aloneTail.bases, c.minBases) << c.name;
        ExpectReads(alone, aloneTail, lines, c.name + ", appended alone");
        if (!c.runs) continue;
        // Run lengths below, at and past a block, so that runs begin at every place in a block.
        const std::vector<qint64> runLengths = {1, 63, 64, 65, 200, 3, 129, 1000, 7, 4096};
        for (qint64 alonePart : {0, 1, 5}) {
            LineIndex index(qint64(4) << 20);
            IndexTail tail;
            tail.width = lines.width;
            EncodedLines run;
            size_t i = 0;
            for (size_t n = 0; i < lines.records.size(); ++n) {
                for (qint64 k = 0; k < alonePart && i < lines.records.size(); ++k, ++i)
                    ASSERT_TRUE(index.Append(tail, lines.records[i])) << c.name;
                run.Clear(lines.width);
                for (qint64 k = 0; k < runLengths[n % runLengths.size()] && i < lines.records.size(); ++k, ++i)
                    run.Add(lines.records[i]);
                ASSERT_TRUE(index.AppendRun(tail, run)) << c.name;
            }
            const std::string what = c.name + ", in runs after " + std::to_string(alonePart) + " alone";
            ExpectSameTail(tail, aloneTail, what);
            ExpectReads(index, tail, lines, what);
        }
    }
}

// A reader keeps its own tail while the writer goes on past it: what it sees stays as it was,
// across a new base too.
TEST(LineIndex, AReaderSeesItsTailWhileTheWriterAppends) {
    const Lines lines = Random(1, kBlocksPerBase * kLinesPerBlock + 500, 150, 20, 20, 9);
    LineIndex index(qint64(4) << 20);
    IndexTail tail;
    const size_t seen = size_t((kBlocksPerBase - 1) * kLinesPerBlock + 10);
    for (size_t i = 0; i < seen; ++i) ASSERT_TRUE(index.Append(tail, lines.records[i]));
    const IndexTail reader = tail;
    for (size_t i = seen; i < lines.records.size(); ++i) ASSERT_TRUE(index.Append(tail, lines.records[i]));
    ASSERT_GT(tail.bases, reader.bases);
    ExpectReads(index, reader, Lines{1, {lines.records.begin(), lines.records.begin() + qint64(seen)}}, "reader");
    ExpectReads(index, tail, lines, "writer");
}

// An index of a small budget takes lines until their bytes pass it, and then no more.
TEST(LineIndex, StopsAtItsBudget) {
    const qint64 budget = 4096;
    for (bool runs : {false, true}) {
        LineIndex index(budget);
        IndexTail tail;
        const Lines lines = Random(1, 100000, 300, 30, 30, 13);
        bool full = false;
        size_t i = 0;
        while (!full && i < lines.records.size()) {
            if (runs) {
                EncodedLines run;
                run.Clear(1);
                for (int k = 0; k < 300 && i < lines.records.size(); ++k) run.Add(lines.records[i++]);
                full = !index.AppendRun(tail, run);
            } else {
                full = !index.Append(tail, lines.records[i++]);
            }
        }
        EXPECT_TRUE(full) << runs;
        EXPECT_LE(tail.blocks * qint64(sizeof(IndexBlock)) + tail.bases * qint64(sizeof(IndexBase)) + tail.streamSize,
                  budget)
            << runs;
        EXPECT_GT(tail.blocks, 0) << runs;
    }
}

}  // namespace
