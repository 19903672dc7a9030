/*
 * Checks that a document indexed in ranges, each range scanned on a helper thread and the results
 * stitched together, comes out identical to one DocumentBuilder fed the same bytes in order on one
 * thread. SerialDocument builds that reference, ExpectSameDocument compares every indexed field of
 * the two, and RandomText makes inputs from chosen pieces in each encoding. Further tests cover
 * growing an existing document in ranges, the single-range scanner ScanChunk, lines beyond the
 * hash store's cap, hidden escape sequences, and the nice value of the threads that read, recorded
 * by a ByteSource wrapper.
 */
#include "DocumentBuilder.h"
#include "DocumentReader.h"
#include "LineScanner.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// The document built from bytes in one thread, fed in pieces that end where the ranges of a
// split of rangeBytes end (so its long lines get the same checkpoints).
std::shared_ptr<TextDocument> SerialDocument(const QByteArray& bytes, std::optional<DocumentEncoding> encoding,
                                             qint64 rangeBytes, bool hideEscapes = false) {
    // The same source serves both attempts. A second attempt happens only when the first ends in
    // NotUtf8; it restarts with the encoding the builder detected and feeds every byte again from
    // the start.
    auto source = std::make_shared<MemorySource>(bytes);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DocumentBuilder builder(DocumentLimit(), source);
        builder.HideEscapes(hideEscapes);
        if (encoding) builder.Restart(*encoding);
        DocumentBuilder::Status status = DocumentBuilder::Status::Ok;
        // One buffer is reused for every piece. Each piece is copied in after kHeadRoom spare
        // bytes and Feed is given the address just past them, the same layout FeedInChunks uses.
        std::vector<char> buffer(size_t(DocumentBuilder::kHeadRoom + rangeBytes));
        for (qint64 at = 0; at < bytes.size() && status == DocumentBuilder::Status::Ok;) {
            // Pieces are rangeBytes long except the last. For example, 300 bytes with ranges of
            // 128 are fed as 128, 128 and 44.
            const qint64 count = std::min<qint64>(rangeBytes, bytes.size() - at);
            std::copy(bytes.constData() + at, bytes.constData() + at + count,
                      buffer.data() + DocumentBuilder::kHeadRoom);
            status = builder.Feed(buffer.data() + DocumentBuilder::kHeadRoom, count);
            at += count;
        }
        // The bytes stopped being valid UTF-8 partway through, so the scan restarts in the
        // encoding the builder settled on.
        if (status == DocumentBuilder::Status::NotUtf8) {
            encoding = builder.DetectedEncoding();
            continue;
        }
        EXPECT_EQ(status, DocumentBuilder::Status::Ok);
        // Feed's status is checked before Finish, which reports its own status through the same
        // variable.
        return builder.Finish(&status);
    }
    // Reached only when both attempts end in NotUtf8; the callers assert on the null document.
    return nullptr;
}

// Counts are asserted before each loop, so a mismatch stops the test before either document is
// read past its end. Besides the per-line starts, ends and hashes, it compares the long-line list,
// the checkpoints, every block fingerprint, the end state and the whole decoded text.
void ExpectSameDocument(const TextDocument& a, const TextDocument& b, const std::string& name) {
    ASSERT_EQ(a.Encoding(), b.Encoding()) << name;
    ASSERT_EQ(a.ByteSize(), b.ByteSize()) << name;
    ASSERT_EQ(a.LineCount(), b.LineCount()) << name;
    ASSERT_EQ(a.TextLength(), b.TextLength()) << name;
    for (qint64 line = 0; line < a.LineCount(); ++line) {
        ASSERT_EQ(a.LineByteStart(line), b.LineByteStart(line)) << name << " line " << line;
        ASSERT_EQ(a.LineCharStart(line), b.LineCharStart(line)) << name << " line " << line;
        ASSERT_EQ(a.LineByteEnd(line), b.LineByteEnd(line)) << name << " line " << line;
        ASSERT_EQ(a.LineHash(line), b.LineHash(line)) << name << " line " << line;
    }
    ASSERT_EQ(a.HashedLines(), b.HashedLines()) << name;
    EXPECT_EQ(a.MaxLineUnits(), b.MaxLineUnits()) << name;
    ASSERT_EQ(a.LongLines().size(), b.LongLines().size()) << name;
    for (size_t i = 0; i < a.LongLines().size(); ++i) {
        EXPECT_EQ(a.LongLines()[i].line, b.LongLines()[i].line) << name;
        EXPECT_EQ(a.LongLines()[i].extraBefore, b.LongLines()[i].extraBefore) << name;
        EXPECT_EQ(a.LongLines()[i].extra, b.LongLines()[i].extra) << name;
    }
    ASSERT_EQ(a.Checkpoints().size(), b.Checkpoints().size()) << name;
    for (size_t i = 0; i < a.Checkpoints().size(); ++i) {
        EXPECT_EQ(a.Checkpoints()[i].byte, b.Checkpoints()[i].byte) << name;
        EXPECT_EQ(a.Checkpoints()[i].units, b.Checkpoints()[i].units) << name;
    }
    // The loop runs one block past the last partial block. For example, a ByteSize of 10000 with
    // 4096-byte blocks compares blocks 0 to 3: two full blocks, the partial block and one past the
    // end.
    for (qint64 block = 0; block <= a.ByteSize() / kFingerprintBlock + 1; ++block)
        ASSERT_EQ(a.BlockFingerprint(block), b.BlockFingerprint(block)) << name << " block " << block;
    // The end state has to agree as well: the position, the unit count of the open last line, and
    // whether the last unit was a CR.
    EXPECT_EQ(a.State().position, b.State().position) << name;
    EXPECT_EQ(a.State().openLineUnits, b.State().openLineUnits) << name;
    EXPECT_EQ(a.State().lastUnitCr, b.State().lastUnitCr) << name;
    EXPECT_EQ(a.Text(0, a.TextLength()), b.Text(0, b.TextLength())) << name;
}

// Random lines of the pieces given (characters, invalid bytes, CR, LF and CR LF), about size
// bytes, after head.
QByteArray RandomText(std::mt19937& random, const std::vector<QByteArray>& pieces, qint64 size,
                      const QByteArray& head = {}) {
    // Pieces are added whole until the size is reached, so the result can overshoot size by up to
    // one piece less a byte; head, such as a BOM, comes first and counts toward size.
    QByteArray bytes = head;
    while (bytes.size() < size) bytes += pieces[random() % pieces.size()];
    return bytes;
}

// Each QChar is split into its high and low bytes and written in the chosen order. A surrogate
// pair is two QChars, so it becomes two units. For example, LF becomes 0A 00 little-endian and 00
// 0A big-endian.
QByteArray Utf16(const QString& text, bool bigEndian) {
    QByteArray bytes;
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

}  // namespace

// Every case is read through ReadDocumentSource with no base document, under every split, and
// compared with SerialDocument built at the same range size.
TEST(RangeIndex, StitchedRangesIndexAsOneSerialScan) {
    std::mt19937 random(11);
    const QByteArray word(40, 'w');
    const std::vector<QByteArray> utf8 = {"a",  "log ", word,   "\xE6\x97\xA5", "\xC3\xA9", "\xF0\x9F\x98\x80",
                                          "\r", "\n",   "\r\n", "\r\n"};
    // Adds a truncated multi-byte sequence and a byte that can never appear in UTF-8, so the
    // forced UTF-8 case has invalid bytes that fall on range edges.
    std::vector<QByteArray> strayUtf8 = utf8;
    strayUtf8.push_back("\xE3\x81");  // cut short
    strayUtf8.push_back("\xFF");
    const std::vector<QByteArray> sjis = {"a",    word,   "\x93\xFA", "\x96\x7B", "\x83\x5C", "\x82\xA0", "\x81\x0A",
                                          "\xB1", "\xFD", "\r",       "\n",       "\r\n",     "\r\n"};
    const std::vector<QByteArray> euc = {"a",        word,       "\xC6\xFC", "\xCB\xDC", "\x8E\xB1", "\x8F\xA1\xA1",
                                         "\xA4\x0A", "\x8F\xA1", "\r",       "\n",       "\r\n",     "\r\n"};
    const QString wide = QString::fromUtf16(u"日本語 a\U0001F600b");
    std::vector<QByteArray> le = {Utf16(wide, false),   Utf16("\r", false), Utf16("\n", false),
                                  Utf16("\r\n", false), Utf16("x", false),  QByteArray("\x0A\x0D", 2)};
    std::vector<QByteArray> be = {Utf16(wide, true),   Utf16("\r", true), Utf16("\n", true),
                                  Utf16("\r\n", true), Utf16("x", true),  QByteArray("\x0D\x0A", 2)};
    // 614400 bytes in one line, far longer than the largest range of 65536 bytes, so the line
    // spans many ranges and collects checkpoints along the way.
    const QByteArray longLine = QByteArray(600 << 10, 'L') + "\n";
    struct Case {
        std::string name;
        QByteArray bytes;
        std::optional<DocumentEncoding> encoding;  // nullopt: detected
    };
    const std::vector<Case> cases = {
        {"utf8", RandomText(random, utf8, 300 << 10), std::nullopt},
        {"utf8 with a long line", RandomText(random, utf8, 200 << 10) + longLine + RandomText(random, utf8, 9000),
         std::nullopt},
        {"utf8 bom with stray bytes", RandomText(random, strayUtf8, 300 << 10, "\xEF\xBB\xBF"), DocumentEncoding::Utf8},
        {"utf8 that turns invalid", RandomText(random, utf8, 200 << 10) + "\xFF" + RandomText(random, utf8, 9000),
         std::nullopt},
        {"shift_jis", RandomText(random, sjis, 300 << 10), DocumentEncoding::Cp932},
        {"shift_jis with a long line", RandomText(random, sjis, 100 << 10) + longLine + RandomText(random, sjis, 900),
         DocumentEncoding::Cp932},
        {"euc-jp", RandomText(random, euc, 300 << 10), DocumentEncoding::EucJp},
        {"utf-16le", RandomText(random, le, 300 << 10, "\xFF\xFE"), std::nullopt},
        {"utf-16be, odd length", RandomText(random, be, 300 << 10, "\xFE\xFF") + QByteArray(1, '\0'), std::nullopt},
        {"iso-2022-jp", RandomText(random, {"a", "\x1B$B", "F|", "K\\", "\x1B(B", "\r\n", "\n"}, 100 << 10),
         DocumentEncoding::Iso2022Jp},
        {"no line break", QByteArray(300 << 10, 'x'), DocumentEncoding::Cp932},
    };
    struct Split {
        qint64 rangeBytes;
        int threads;
    };
    // Range sizes run from 64 bytes, where nearly every range starts inside a line, to 64 KiB, on
    // one to three threads; one thread still goes through the range path.
    const Split splits[] = {{64, 3}, {192, 1}, {4096, 2}, {64 << 10, 3}};
    for (const Case& c : cases) {
        for (const Split& split : splits) {
            const std::string name = c.name + ", ranges of " + std::to_string(split.rangeBytes) + " on " +
                                     std::to_string(split.threads) + " threads";
            DocumentReadOptions options;
            options.encoding = c.encoding;
            options.split.parallelFrom = 0;
            options.split.rangeBytes = split.rangeBytes;
            options.split.threads = split.threads;
            // With a null base the read has nothing to append to, so Replaced is the only
            // acceptable kind.
            const DocumentRead read = ReadDocumentSource("ranges.log", std::make_shared<MemorySource>(c.bytes),
                                                         c.bytes.size(), nullptr, options);
            ASSERT_EQ(read.kind, LoadKind::Replaced) << name << ": " << read.error.toStdString();
            const auto serial = SerialDocument(c.bytes, c.encoding, split.rangeBytes);
            ASSERT_TRUE(serial) << name;
            ExpectSameDocument(*read.document, *serial, name);
        }
    }
}

TEST(RangeIndex, AGrowthIndexedInRangesMatchesOneSerialScan) {
    // The ranges of a growth start at the old end, wherever it lies, then at multiples of their
    // size; the first line they close began before them.
    std::mt19937 random(5);
    const std::vector<QByteArray> pieces = {"ab", "\xE6\x97\xA5", "\r", "\n", "\r\n", "line of a log "};
    // first ends two bytes into the three-byte piece and whole supplies its last byte, so the
    // growth begins in the middle of a character. The odd size 70001 keeps the old end off every
    // multiple of the range size.
    const QByteArray first = RandomText(random, pieces, 70001) + "\xE6\x97";
    const QByteArray whole = first + "\xA5" + RandomText(random, pieces, 200 << 10);
    // Both a tiny range size and 64 KiB, so the growth is split into many ranges in one run and
    // into a few in the other.
    for (const qint64 rangeBytes : {qint64(64), qint64(64) << 10}) {
        // A fresh base for each pass. Handing it to the read makes the result a growth of it,
        // which appears only after CommitGrowth.
        const auto base = TextDocument::FromBytes(first);
        DocumentReadOptions options;
        options.split.parallelFrom = 0;
        options.split.rangeBytes = rangeBytes;
        options.split.threads = 3;
        DocumentRead read =
            ReadDocumentSource("grown.log", std::make_shared<MemorySource>(whole), whole.size(), base, options);
        ASSERT_EQ(read.kind, LoadKind::Appended) << rangeBytes;
        // The growth is applied first; the grown document is then compared with a single load of
        // all the bytes.
        read.document->CommitGrowth(*read.growth);
        const auto serial = TextDocument::FromBytes(whole);
        ASSERT_EQ(read.document->LineCount(), serial->LineCount());
        for (qint64 line = 0; line < serial->LineCount(); ++line) {
            ASSERT_EQ(read.document->LineByteStart(line), serial->LineByteStart(line)) << line;
            ASSERT_EQ(read.document->LineCharStart(line), serial->LineCharStart(line)) << line;
            ASSERT_EQ(read.document->LineHash(line), serial->LineHash(line)) << line;
        }
        for (qint64 block = 0; block <= whole.size() / kFingerprintBlock + 1; ++block)
            ASSERT_EQ(read.document->BlockFingerprint(block), serial->BlockFingerprint(block)) << block;
    }
}

TEST(RangeIndex, ARangeIsScannedFromItsFirstLineBreak) {
    // A Shift_JIS trail byte looks like a lead or like ASCII: the bytes before the first break
    // are left to the stitch, which knows where the last range's characters ended.
    const QByteArray bytes = "\x96\x7B\x83\x5C\n\x93\xFA\r\nab\x82";
    const char before[16] = {};
    ChunkScan scan;
    // The scan starts at file position 1, one byte into the first character, so its head runs up
    // to and through the first LF. Offsets are counted from the chunk's start: the CR at 6 closes
    // a line of one unit, the LF at 7 is flagged as joining that CR, and the two units after it
    // are the open line.
    ASSERT_TRUE(ScanChunk(DocumentEncoding::Cp932, bytes.constData() + 1, bytes.size() - 1, 1, before, 64, scan));
    EXPECT_EQ(scan.headEnd, 4);  // through the LF
    ASSERT_EQ(scan.breakCount, 2);
    EXPECT_EQ(scan.breaks[0].at, quint32(6));
    EXPECT_EQ(scan.breaks[0].units, quint32(1));
    EXPECT_EQ(scan.breaks[1].at, quint32(7) | ChunkBreak::kJoinsCr);
    EXPECT_EQ(scan.hashes[0], LineHashOf("\x93\xFA", 2));
    EXPECT_EQ(scan.unitsAfter, 2);
    EXPECT_EQ(scan.unfinished, 1);  // a lead byte whose trail has not come
    // UTF-16 code units lie at even file positions: an odd start skips a byte.
    const QByteArray wide("\x0A\x00\x0A\x00x\x00\x0D\x00", 8);
    // The chunk starts at odd position 1, so the first unit read is at position 2. The LF there
    // ends the head at chunk offset 3, and the CR unit at position 6 is the only break listed.
    ASSERT_TRUE(ScanChunk(DocumentEncoding::Utf16LE, wide.constData() + 1, 7, 1, before, 64, scan));
    EXPECT_EQ(scan.headEnd, 3);
    ASSERT_EQ(scan.breakCount, 1);
    EXPECT_EQ(scan.breaks[0].at, quint32(5));
    // No break, or ISO-2022-JP: scanned the usual way.
    EXPECT_FALSE(ScanChunk(DocumentEncoding::EucJp, "abc", 3, 0, before, 64, scan));
    EXPECT_FALSE(ScanChunk(DocumentEncoding::Iso2022Jp, "a\nb", 3, 0, before, 64, scan));
    // Four breaks with room for only two also returns false, leaving the chunk to the ordinary
    // scan.
    EXPECT_FALSE(ScanChunk(DocumentEncoding::Cp932, "\n\n\n\n", 4, 0, before, 2, scan));
}

TEST(RangeIndex, LinesPastTheHashStoreAreIndexedWithoutHashes) {
    // More lines than the hash store holds: the range that crosses its end stores the first
    // ones, and later ranges are scanned without hashing.
    QByteArray bytes;
    // Both line forms are three bytes long. The final LF also leaves an empty last line, so the
    // count ends up one more than the loop makes.
    bytes.reserve(3 * (TextDocument::kHashedLinesCap + 40000));
    for (qint64 k = 0; k < TextDocument::kHashedLinesCap + 40000; ++k) bytes += k % 3 == 0 ? "ab\n" : "c\r\n";
    DocumentReadOptions options;
    options.split.parallelFrom = 0;
    options.split.rangeBytes = 64 << 10;
    options.split.threads = 3;
    const DocumentRead read =
        ReadDocumentSource("many.log", std::make_shared<MemorySource>(bytes), bytes.size(), nullptr, options);
    ASSERT_EQ(read.kind, LoadKind::Replaced);
    const auto serial = SerialDocument(bytes, std::nullopt, options.split.rangeBytes);
    // Both documents stop hashing at the cap, and every hash they stored must match.
    ASSERT_EQ(read.document->HashedLines(), TextDocument::kHashedLinesCap);
    ASSERT_EQ(serial->HashedLines(), TextDocument::kHashedLinesCap);
    const auto a = read.document->StoredLineHashes();
    const auto b = serial->StoredLineHashes();
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    ASSERT_EQ(read.document->LineCount(), serial->LineCount());
    // Line starts are sampled every 997 lines, which keeps the loop short across several hundred
    // thousand lines.
    for (qint64 line = 0; line < serial->LineCount(); line += 997)
        ASSERT_EQ(read.document->LineByteStart(line), serial->LineByteStart(line)) << line;
    EXPECT_EQ(read.document->TextLength(), serial->TextLength());
}

// With escape sequences hidden, ranges without an escape are still indexed in parallel and ranges
// with one by the indexing thread: either way the lines, their lengths and offsets are a serial
// scan's, sequences cut by a range's edge or left open into the next range included.
TEST(RangeIndex, HiddenEscapesIndexAsOneSerialScan) {
    // Each case is run with hidden escapes at three range sizes, against a serial build that also
    // hides them.
    std::mt19937 random(23);
    const std::vector<QByteArray> plain = {"a", "log ", QByteArray(40, 'w'), "\xE6\x97\xA5", "\n", "\r\n"};
    std::vector<QByteArray> coloured = plain;
    // The last entry is a lone escape byte with nothing after it, so a sequence can begin at the
    // very end of a range or just before an ordinary character.
    for (const char* sequence : {"\x1B[32m", "\x1B[0m", "\x1B[1;38;5;208m", "\x1B]0;title\x07", "\x1B"})
        coloured.push_back(sequence);
    const struct {
        std::string name;
        QByteArray bytes;
    } cases[] = {
        {"no sequence", RandomText(random, plain, 300 << 10)},
        {"sequences everywhere", RandomText(random, coloured, 300 << 10)},
        {"sequences in one stretch", RandomText(random, plain, 100 << 10) + RandomText(random, coloured, 4000) +
                                         RandomText(random, plain, 100 << 10)},
        {"a title left open over ranges", RandomText(random, plain, 50 << 10) + "\x1B]0;" + QByteArray(9000, 't') +
                                              "\n" + RandomText(random, plain, 50 << 10)},
    };
    for (const auto& c : cases) {
        for (const qint64 rangeBytes : {qint64(64), qint64(4096), qint64(64 << 10)}) {
            const std::string name = c.name + ", ranges of " + std::to_string(rangeBytes);
            DocumentReadOptions options;
            options.hideEscapes = true;
            options.split.parallelFrom = 0;
            options.split.rangeBytes = rangeBytes;
            options.split.threads = 3;
            const DocumentRead read = ReadDocumentSource("escapes.log", std::make_shared<MemorySource>(c.bytes),
                                                         c.bytes.size(), nullptr, options);
            ASSERT_EQ(read.kind, LoadKind::Replaced) << name << ": " << read.error.toStdString();
            // The reference also detects its encoding and hides escapes, so both sides get the
            // same input settings.
            const auto serial = SerialDocument(c.bytes, std::nullopt, rangeBytes, true);
            ASSERT_TRUE(serial) << name;
            ExpectSameDocument(*read.document, *serial, name);
        }
    }
}

namespace {

// Bytes in memory that note the nice value of each thread that reads them.
class PrioritySource final : public ByteSource {
public:
    // The bytes are served by a MemorySource; the class only adds the record of which thread read,
    // and at what nice value.
    explicit PrioritySource(QByteArray bytes) : bytes_(std::move(bytes)) {}
    // Each reading thread looks up its own kernel thread id and nice value. errno is cleared first
    // because getpriority can legitimately return -1, so errno is the only way to tell a failure
    // apart; a failure is stored as -100.
    qint64 ReadAt(qint64 offset, char* into, qint64 count) const override {
        const auto self = id_t(::syscall(SYS_gettid));
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, self);
        {
            // Several threads read at once, so the map is guarded. Each thread id keeps the last
            // value it reported.
            std::lock_guard<std::mutex> lock(mutex_);
            seen_[self] = errno == 0 ? nice : -100;
        }
        return bytes_.ReadAt(offset, into, count);
    }
    // Returns a copy taken under the lock, so the test can go through it without racing readers
    // that are still active.
    std::map<id_t, int> Seen() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    MemorySource bytes_;
    // Mutable because ReadAt is const yet has to record into the map.
    mutable std::mutex mutex_;
    mutable std::map<id_t, int> seen_;
};

}  // namespace

// The calling thread's nice value is read before the load and compared with every other thread
// that read bytes.
TEST(RangeIndex, HelperThreadsRunBelowTheThreadThatLoads) {
    // The window's thread and the first screen's read must come first on a busy machine; the
    // thread that stitches keeps its priority, as it goes on to serve later loads.
    const auto self = id_t(::syscall(SYS_gettid));
    const int before = ::getpriority(PRIO_PROCESS, self);
    // A nice value of 19 is already the lowest priority, so no helper could run below the calling
    // thread.
    if (before >= 19) GTEST_SKIP() << "the test runs at the lowest priority already";
    QByteArray bytes;
    // 40000 lines of 34 bytes make 1,360,000 bytes, about 21 ranges of 64 KiB, enough to keep
    // three helper threads busy.
    for (int k = 0; k < 40000; ++k) bytes += "a line of a log that fills ranges\n";
    auto source = std::make_shared<PrioritySource>(bytes);
    DocumentReadOptions options;
    options.split.parallelFrom = 0;
    options.split.rangeBytes = 64 << 10;
    options.split.threads = 3;
    const DocumentRead read = ReadDocumentSource("nice.log", source, bytes.size(), nullptr, options);
    ASSERT_EQ(read.kind, LoadKind::Replaced);
    // The last line ends with a LF, so the index also counts the empty line after it, giving 40001
    // lines.
    EXPECT_EQ(read.document->LineCount(), 40001);
    int helpers = 0;
    for (const auto& [thread, nice] : source->Seen()) {
        // Reads made by the calling thread are skipped; every other thread that read bytes must
        // have a higher nice value.
        if (thread == self) continue;
        ++helpers;
        EXPECT_GT(nice, before) << "thread " << thread;
    }
    EXPECT_GT(helpers, 0);
    // The nice value of the calling thread is unchanged once the load is done.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, self), before);
}
