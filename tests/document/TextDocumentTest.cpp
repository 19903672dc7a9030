/*
 * Tests how TextDocument decodes each supported encoding, splits text at CR, LF and CR LF, counts
 * offsets and lines, and grows, checking against decoders and against whole loads of the same
 * bytes. WholeText reads all of a document's decoded text, ExpectIndexMatchesText checks each
 * line's offset and unit count against its decoded text, ExpectSameIndex compares two documents'
 * indexes and text, and Grow loads a prefix and then extends it through DocumentBuilder::GrowFrom
 * and CommitGrowth. FeedInChunks feeds a builder in fixed chunks, some of them scanned beforehand
 * with ScanUtf8Chunk, so chunked indexing can be compared with a plain load. Fixed seeds make the
 * random rounds repeatable.
 */
#include "TextDocument.h"

#include "DocumentBuilder.h"
#include "Errors.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

#include <cstring>
#include <functional>
#include <optional>
#include <random>

namespace {

QString WholeText(const TextDocument& document) {
    // Text returns each line break as a single LF, even though the offsets count every break as
    // two units.
    return document.Text(0, document.TextLength());
}

// Every line decodes to exactly as many code units as the index counts for it.
void ExpectIndexMatchesText(const TextDocument& document, const char* name) {
    // Every line's start is the previous start plus that line's units plus two for its break. For
    // example, "a\r\nb\r\n" has lines "a", "b" and "", which start at 0, 3 and 6, and TextLength
    // is 6.
    qint64 offset = 0;
    for (qint64 line = 0; line < document.LineCount(); ++line) {
        ASSERT_EQ(document.LineCharStart(line), offset) << name << " line " << line;
        ASSERT_EQ(document.LineText(line).size(), document.LineUnits(line)) << name << " line " << line;
        offset += document.LineUnits(line) + 2;
    }
    // The loop adds one break too many after the last line, so two units come off the final
    // offset.
    EXPECT_EQ(document.TextLength(), offset - 2) << name;
}

// Two documents index the same text the same way.
void ExpectSameIndex(const TextDocument& a, const TextDocument& b, const std::string& name) {
    // Only the index and the text are compared here; hashes and checkpoints are left out.
    ASSERT_EQ(a.Encoding(), b.Encoding()) << name;
    ASSERT_EQ(a.LineCount(), b.LineCount()) << name;
    ASSERT_EQ(a.TextLength(), b.TextLength()) << name;
    for (qint64 line = 0; line < a.LineCount(); ++line) {
        ASSERT_EQ(a.LineByteStart(line), b.LineByteStart(line)) << name << " line " << line;
        ASSERT_EQ(a.LineCharStart(line), b.LineCharStart(line)) << name << " line " << line;
        ASSERT_EQ(a.LineByteEnd(line), b.LineByteEnd(line)) << name << " line " << line;
    }
    ASSERT_EQ(a.LongLines().size(), b.LongLines().size()) << name;
    for (size_t i = 0; i < a.LongLines().size(); ++i) {
        EXPECT_EQ(a.LongLines()[i].line, b.LongLines()[i].line) << name;
        EXPECT_EQ(a.LongLines()[i].extraBefore, b.LongLines()[i].extraBefore) << name;
        EXPECT_EQ(a.LongLines()[i].extra, b.LongLines()[i].extra) << name;
    }
    EXPECT_EQ(WholeText(a), WholeText(b)) << name;
}

// base grown by more, the way a reload does it.
std::shared_ptr<TextDocument> Grow(const QByteArray& first, const QByteArray& more, DocumentBuilder::Status* status) {
    // The prefix is loaded on its own, then grown from a source holding all the bytes. Nothing is
    // committed unless GrowFrom returns Ok, and callers check status before using the result.
    auto document = TextDocument::FromBytes(first);
    DocumentGrowth growth;
    *status = DocumentBuilder::GrowFrom(document, std::make_shared<MemorySource>(first + more),
                                        first.size() + more.size(), &growth);
    if (*status == DocumentBuilder::Status::Ok) document->CommitGrowth(growth);
    return document;
}

}  // namespace

// FromBytes detects the encoding from the bytes alone. Invalid UTF-8 becomes U+FFFD, unmappable or
// unfinished CP932 becomes U+001A, and NUL becomes U+2400. Each of these is one unit, so
// ExpectIndexMatchesText must still hold.
TEST(TextDocument, DecodesEachEncoding) {
    struct Case {
        const char* name;
        QByteArray bytes;
        DocumentEncoding encoding;
        QString text;
    };
    const Case cases[] = {
        {"utf8", "a\xE6\x97\xA5\xE6\x9C\xAC", DocumentEncoding::Utf8, QString::fromUtf16(u"a日本")},
        {"utf8 astral", "\xF0\x9F\x98\x80x", DocumentEncoding::Utf8, QString::fromUtf16(u"\U0001F600x")},
        {"utf8 bom", "\xEF\xBB\xBFx\xE3\x81\x82", DocumentEncoding::Utf8Bom, QString::fromUtf16(u"xあ")},
        {"utf8 bom with a bad byte", "\xEF\xBB\xBF\xFFx", DocumentEncoding::Utf8Bom, QString::fromUtf16(u"\uFFFDx")},
        {"a bom inside stays", "x\xEF\xBB\xBF", DocumentEncoding::Utf8, QString::fromUtf16(u"x\uFEFF")},
        {"utf16le", QByteArray("\xFF\xFE\xE5\x65\x2C\x67\r\0\n\0a\0", 12), DocumentEncoding::Utf16LE,
         QString::fromUtf16(u"日本\na")},
        {"utf16be", QByteArray("\xFE\xFF\x65\xE5\x00\r\x67\x2C", 8), DocumentEncoding::Utf16BE,
         QString::fromUtf16(u"日\n本")},
        {"cp932 japanese", "\x93\xFA\x96\x7B\x8C\xEA\r\n\xB1", DocumentEncoding::Cp932,
         QString::fromUtf16(u"日本語\nｱ")},
        {"cp932 nec and ibm extensions", "\x87\x40\x81\x60\xFA\x40", DocumentEncoding::Cp932,
         QString::fromUtf16(u"①～ⅰ")},
        {"cp932 backslash stays", "\x5C\x82\xA0", DocumentEncoding::Cp932, QString::fromUtf16(u"\\あ")},
        {"cp932 lone lead before a break", "\x82\xA0\x82\n", DocumentEncoding::Cp932,
         QString::fromUtf16(u"あ\u001A\n")},
        {"nul shown", QByteArray("a\0b\0", 4), DocumentEncoding::Utf8, QString::fromUtf16(u"a\u2400b\u2400")},
        {"nul in cp932", QByteArray("\x82\xA0\0", 3), DocumentEncoding::Cp932, QString::fromUtf16(u"あ\u2400")},
        {"nul in utf16", QByteArray("\xFF\xFE\0\0a\0", 6), DocumentEncoding::Utf16LE, QString::fromUtf16(u"\u2400a")},
        {"unfinished utf8 at the end", "a\xE3\x81", DocumentEncoding::Utf8, QString::fromUtf16(u"a\uFFFD")},
        {"unfinished cp932 at the end", "\xFF\x82", DocumentEncoding::Cp932, QString::fromUtf16(u"\u001A\u001A")},
        {"two bytes, no bom yet", "\xEF\xBB", DocumentEncoding::Utf8, QString::fromUtf16(u"\uFFFD")},
    };
    for (const Case& c : cases) {
        auto document = TextDocument::FromBytes(c.bytes);
        EXPECT_EQ(document->Encoding(), c.encoding) << c.name;
        EXPECT_EQ(WholeText(*document), c.text) << c.name;
        ExpectIndexMatchesText(*document, c.name);
    }
}

// LineCount also counts the empty line after a final break and gives an empty file one line;
// TextLineCount counts neither. "mixed" splits into "a", "", "b", "", "c": three units plus four
// breaks of two units each makes 11.
TEST(TextDocument, LineBreaksLengthsAndLineCounts) {
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 length;
        qint64 lines;
        qint64 indexLines;
        QString text;
    };
    const Case cases[] = {
        {"empty", "", 0, 0, 1, ""},
        {"one line", "abc", 3, 1, 1, "abc"},
        {"two lines ended", "a\r\nb\r\n", 6, 2, 3, "a\nb\n"},
        {"two lines, last open", "a\r\nb", 4, 2, 2, "a\nb"},
        {"lf", "a\nb\n", 6, 2, 3, "a\nb\n"},
        {"cr", "a\rb\r", 6, 2, 3, "a\nb\n"},
        {"mixed", "a\r\r\nb\n\rc", 11, 5, 5, "a\n\nb\n\nc"},
        {"only breaks", "\n\n", 4, 2, 3, "\n\n"},
        {"lf cr is two breaks", "\n\r", 4, 2, 3, "\n\n"},
    };
    for (const Case& c : cases) {
        auto document = TextDocument::FromBytes(c.bytes);
        EXPECT_EQ(document->TextLength(), c.length) << c.name;
        EXPECT_EQ(document->TextLineCount(), c.lines) << c.name;
        EXPECT_EQ(document->LineCount(), c.indexLines) << c.name;
        EXPECT_EQ(WholeText(*document), c.text) << c.name;
        ExpectIndexMatchesText(*document, c.name);
    }
}

TEST(TextDocument, OffsetsInsideLineBreaksMapToTheLineEnd) {
    // "ab" CR LF "c": offsets 0..2 on line 0, 3 between CR and LF, 4..5 on line 1.
    auto document = TextDocument::FromBytes("ab\r\nc");
    struct Case {
        qint64 offset;
        qint64 line;
        qint64 normalized;
    };
    const Case cases[] = {{-5, 0, 0}, {0, 0, 0}, {2, 0, 2}, {3, 0, 2}, {4, 1, 4}, {5, 1, 5}, {99, 1, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(document->LineOfOffset(c.offset), c.line) << c.offset;
        EXPECT_EQ(document->NormalizeOffset(c.offset), c.normalized) << c.offset;
    }
    EXPECT_EQ(document->Text(1, 5), "b\nc");
    // A range that starts inside a break returns the whole break, written out as the separator
    // given.
    EXPECT_EQ(document->Text(3, 5, u"\r\n"), "\r\nc");
}

// Each case splits its bytes at an awkward place: inside a character, between CR and LF, or inside
// a UTF-16 unit. Growing across that split must index exactly like one load of all the bytes.
TEST(TextDocument, GrowthMatchesAWholeLoad) {
    struct Case {
        const char* name;
        QByteArray first;
        QByteArray more;
    };
    const Case cases[] = {
        {"utf8 character split", "abc\xE3\x81", "\x82\xE3\x81\x84\n"},
        {"astral character split", "abc\xF0\x9F", "\x98\x80z"},
        {"cr then lf", "abc\r", "\ndef"},
        {"cr then lf then more", "abc\r\r", "\n\r\nx"},
        {"cr then other text", "abc\r", "def"},
        {"cp932 lead split", "\x93\xFA\x96", "\x7B\r\n"},
        {"cp932 cr then lf", "\x93\xFA\r", "\n\x96\x7B"},
        {"utf16 unit split",
         QByteArray("\xFF\xFE"
                    "a\0\r",
                    5),
         QByteArray("\0\n\0b\0", 5)},
        {"utf8 bom with a bad byte later", "\xEF\xBB\xBFok", "\xFF\n"},
        {"nothing new", "abc", ""},
    };
    for (const Case& c : cases) {
        DocumentBuilder::Status status;
        auto grown = Grow(c.first, c.more, &status);
        ASSERT_EQ(status, DocumentBuilder::Status::Ok) << c.name;
        ExpectSameIndex(*grown, *TextDocument::FromBytes(c.first + c.more), c.name);
    }
}

// A growth that turns the text invalid as UTF-8 returns NotUtf8, whether the new bytes are invalid
// themselves or finish the truncated character wrongly. A whole load of the same bytes falls back
// to Cp932.
TEST(TextDocument, GrowthThatBreaksUtf8AsksForARebuild) {
    DocumentBuilder::Status status;
    Grow("valid text\n", "\x82\xA0", &status);
    EXPECT_EQ(status, DocumentBuilder::Status::NotUtf8);
    Grow("abc\xE3\x81", "x", &status);
    EXPECT_EQ(status, DocumentBuilder::Status::NotUtf8);
    EXPECT_EQ(TextDocument::FromBytes("valid text\n\x82\xA0")->Encoding(), DocumentEncoding::Cp932);
}

TEST(TextDocument, RandomBytesIndexAndGrowConsistently) {
    std::mt19937 random(7);
    const char alphabet[] = {'a',        '\r',       '\n',       '\0',       char(0xE3), char(0x81),
                             char(0x82), char(0xF0), char(0x9F), char(0x98), char(0x80), char(0xFF),
                             char(0x87), char(0x40), ' ',        char(0xA0)};
    const QByteArray prefixes[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    // 400 rounds of up to 60 bytes, cycling through no prefix, a UTF-8 BOM and the two UTF-16
    // BOMs.
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = prefixes[round % 4];
        const int size = int(random() % 60);
        for (int i = 0; i < size; ++i) bytes.append(alphabet[random() % sizeof(alphabet)]);
        const std::string name = "round " + std::to_string(round);
        auto whole = TextDocument::FromBytes(bytes);
        ExpectIndexMatchesText(*whole, name.c_str());
        // Inputs under three bytes are still checked whole, but they are too short to split for a
        // growth.
        if (bytes.size() < 3) continue;
        // The split falls between 3 and the full size. For example, 10 bytes give splits from 3 to
        // 10, so the growth can be empty.
        const int split = 3 + int(random() % (bytes.size() - 2));
        DocumentBuilder::Status status;
        auto grown = Grow(bytes.left(split), bytes.mid(split), &status);
        // NotUtf8 may only occur when the whole load did not read the bytes as UTF-8.
        if (status == DocumentBuilder::Status::NotUtf8) {
            EXPECT_NE(whole->Encoding(), DocumentEncoding::Utf8) << name;
            continue;
        }
        // The first bytes alone may be detected otherwise than all of them; a growth keeps the
        // encoding it began with, so it is compared with the whole read in that one.
        const auto same = grown->Encoding() == whole->Encoding()
                              ? whole
                              : TextDocument::FromBytes(bytes, DocumentLimit(), grown->Encoding());
        ExpectSameIndex(*grown, *same, name);
    }
}

TEST(TextDocument, Cp932FollowsTheConverter) {
    // The scanner's idea of CP932 characters must be the converter's, or caret offsets drift.
    std::mt19937 random(11);
    // Stateless, so each decode starts over and no state is carried from one round to the next.
    QStringDecoder decoder("Shift_JIS", QStringDecoder::Flag::Stateless);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes("\x80");  // not UTF-8, no BOM
        for (int i = 0; i < 40; ++i) bytes.append(char(random() % 256 == 0 ? '\n' : random() % 256));
        // CR, LF and NUL are turned into spaces because the document shows breaks and NUL
        // differently from the decoder.
        bytes.replace('\r', ' ').replace('\n', ' ').replace('\0', ' ');
        bytes.append(' ');
        auto document = TextDocument::FromBytes(bytes);
        ASSERT_EQ(document->Encoding(), DocumentEncoding::Cp932);
        EXPECT_EQ(WholeText(*document), decoder.decode(bytes)) << bytes.toHex().constData();
    }
}

// A line is long once it holds more than TextPieceUnits units; extra counts its pieces beyond the
// first, and extraBefore sums the extras of earlier long lines. 2P+1 units give 2, P+1 give 1 with
// extraBefore 2. The open last line of 3P units is not listed, yet it still sets MaxLineUnits.
TEST(TextDocument, LongLinesAreListedForPieces) {
    QByteArray bytes = "short\n";
    bytes += QByteArray(TextPieceUnits * 2 + 1, 'x') + "\n";
    bytes += "mid\n";
    bytes += QByteArray(TextPieceUnits + 1, 'y') + "\n";
    bytes += QByteArray(TextPieceUnits * 3, 'z');
    auto document = TextDocument::FromBytes(bytes);
    ASSERT_EQ(document->LongLines().size(), 2u);
    EXPECT_EQ(document->LongLines()[0].line, 1);
    EXPECT_EQ(document->LongLines()[0].extra, 2);
    EXPECT_EQ(document->LongLines()[1].line, 3);
    EXPECT_EQ(document->LongLines()[1].extraBefore, 2);
    EXPECT_EQ(document->LongLines()[1].extra, 1);
    EXPECT_EQ(document->MaxLineUnits(), TextPieceUnits * 3);
}

TEST(TextDocument, TooLargeForTheLimit) {
    // The limit is the index's: a line of empty text takes a byte of it, and 40 more go to every
    // 64 lines, so 4096 bytes hold about 2,500 lines, whatever their length.
    try {
        // 5000 empty lines are well past the roughly 2,500 that 4096 bytes can index, so the load
        // has to throw.
        TextDocument::FromBytes(QByteArray(5000, '\n'), 4096);
        FAIL() << "no error";
    } catch (const KelmoraError& error) {
        EXPECT_EQ(error.Message(), QString::fromUtf8("文字列の大きさがメモの制限を越えました"));
    }
    // 2000 short lines fit, and 100000 units on a single line cost only one line's entry.
    EXPECT_NO_THROW(TextDocument::FromBytes(QByteArray(2000, '\n'), 4096));
    EXPECT_NO_THROW(TextDocument::FromBytes(QByteArray(100000, 'a'), 4096));
}

TEST(TextDocument, Utf8DecisionMatchesAStrictDecoder) {
    // Sequences of every kind (valid, overlong, surrogate, too large, truncated) at every position
    // against the 16-byte blocks the scanner works in.
    std::mt19937 random(5);
    const QByteArray pieces[] = {"a",
                                 "\n",
                                 "\r\n",
                                 "\xC3\xA9",
                                 "\xE3\x81\x82",
                                 "\xF0\x9F\x98\x80",
                                 "\xEF\xBF\xBE",
                                 "\xF4\x8F\xBF\xBF",
                                 "\xC0\xAF",
                                 "\xE0\x80\xAF",
                                 "\xED\xA0\x80",
                                 "\xF4\x90\x80\x80",
                                 "\xF5\x80",
                                 "\x80",
                                 "\xBF",
                                 "\xC3",
                                 "\xE3\x81",
                                 "\xF0\x9F\x98",
                                 "\xFF",
                                 "\xE0\xA0\x80",
                                 "\xED\x9F\xBF",
                                 "\xF0\x90\x80\x80"};
    for (int round = 0; round < 20000; ++round) {
        // Between 1 and 40 leading bytes move the pieces to every offset within the scanner's
        // 16-byte blocks.
        QByteArray bytes(int(random() % 40) + 1, 'a');
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i) bytes += pieces[random() % std::size(pieces)];
        bytes += QByteArray(int(random() % 20), 'b') + "\n";
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // CR LF and lone CR are turned into LF so the strict decode can be compared with Text,
        // which writes each break as LF.
        const QString decoded = QString(strict.decode(bytes)).replace("\r\n", "\n").replace(u'\r', u'\n');
        const bool valid = !strict.hasError();
        auto document = TextDocument::FromBytes(bytes, 1 << 20);
        // The document must be read as UTF-8 exactly when the strict decoder found no error.
        ASSERT_EQ(document->Encoding() == DocumentEncoding::Utf8, valid) << bytes.toHex(' ').constData();
        if (valid) {
            ASSERT_EQ(WholeText(*document), decoded) << bytes.toHex(' ').constData();
        }
    }
}

namespace {

// Builds bytes the way the reading thread feeds a large file: in chunks of chunkBytes, those that
// scanHere picks scanned on their own first, as that thread does when it is ahead. *scannedChunks
// counts the chunks whose scan was taken. forced, when given, is the encoding the bytes are read in.
DocumentBuilder::Status FeedInChunks(const QByteArray& bytes, qint64 chunkBytes, qint64 maxBreaks,
                                     const std::function<bool(qint64)>& scanHere,
                                     std::shared_ptr<TextDocument>* document, int* scannedChunks,
                                     std::optional<DocumentEncoding> forced = std::nullopt) {
    DocumentBuilder builder(DocumentLimit(), std::make_shared<MemorySource>(bytes));
    if (forced) builder.Restart(*forced);
    ChunkScan scan;
    DocumentBuilder::Status status = DocumentBuilder::Status::Ok;
    // Chunks start at multiples of chunkBytes and the last one may be shorter; n is the chunk's
    // index, which is passed to scanHere.
    for (qint64 at = 0, n = 0; at < bytes.size(); at += chunkBytes, ++n) {
        const qint64 count = std::min(chunkBytes, bytes.size() - at);
        // A fresh buffer for each chunk, with kHeadRoom spare bytes ahead of the data that Feed is
        // given.
        std::vector<char> buffer(size_t(DocumentBuilder::kHeadRoom + count));
        char* data = buffer.data() + DocumentBuilder::kHeadRoom;
        std::memcpy(data, bytes.constData() + at, size_t(count));
        bool scanned = false;
        // A chunk can be scanned in advance only when 16 earlier bytes exist to serve as before,
        // and only while the builder still accepts UTF-8 scans.
        if (at >= 16 && builder.ScansUtf8Chunks() && scanHere(n)) {
            char before[16];
            std::memcpy(before, bytes.constData() + at - 16, 16);
            // ScanUtf8Chunk may decline; Feed is then given null and scans the chunk itself.
            scanned = ScanUtf8Chunk(data, count, before, maxBreaks, scan);
        }
        if (scanned) ++*scannedChunks;
        status = builder.Feed(data, count, scanned ? &scan : nullptr);
        // The first status other than Ok ends the feed, and *document is left as it was.
        if (status != DocumentBuilder::Status::Ok) return status;
    }
    *document = builder.Finish(&status);
    return status;
}

}  // namespace

TEST(TextDocument, ChunksScannedOnTheirOwnIndexAsOneScan) {
    // Characters, CRs and LFs falling on every side of the chunk boundaries, and now and then one
    // invalid sequence among them.
    const QByteArray pieces[] = {
        "a", "abcdefghij", "\n", "\r", "\r\n", "\xC3\xA9", "\xE3\x81\x82", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF"};
    const QByteArray invalid[] = {"\x80",     "\xE3\x81",  "\xFF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                  "\xC0\xAF", "\xE3\x81\r"};
    struct Pattern {
        const char* name;
        std::function<bool(qint64)> scanHere;
    };
    const Pattern patterns[] = {
        {"every other chunk", [](qint64 n) { return n % 2 == 1; }},
        {"all but the first", [](qint64) { return true; }},
        {"two in three", [](qint64 n) { return n % 3 != 0; }},
    };
    std::mt19937 random(11);
    // Counted across all rounds and checked at the end, so the advance-scan path is known to have
    // run.
    int scannedChunks = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes(1 + int(random() % 8), 'x');
        const int count = 20 + int(random() % 200);
        // Every third round puts exactly one invalid piece at a random position.
        const int bad = round % 3 == 0 ? int(random() % count) : -1;
        for (int i = 0; i < count; ++i)
            bytes += i == bad ? invalid[random() % std::size(invalid)] : pieces[random() % std::size(pieces)];
        bytes += "\n";
        const qint64 chunkBytes = round % 2 == 0 ? 64 : 128;
        const Pattern& pattern = patterns[size_t(round) % std::size(patterns)];
        const std::string name =
            std::string(pattern.name) + ", round " + std::to_string(round) + ": " + bytes.toHex(' ').constData();
        const auto whole = TextDocument::FromBytes(bytes, 1 << 20);
        std::shared_ptr<TextDocument> chunked;
        const DocumentBuilder::Status status =
            FeedInChunks(bytes, chunkBytes, 1 << 10, pattern.scanHere, &chunked, &scannedChunks);
        // When the whole load is not UTF-8, the chunked feed must report NotUtf8. Forcing Utf8Bom
        // must then succeed and match a load forced to Utf8.
        if (whole->Encoding() != DocumentEncoding::Utf8) {
            ASSERT_EQ(status, DocumentBuilder::Status::NotUtf8) << name;
            // Read as UTF-8 with its invalid bytes, the chunks found valid are taken as scanned.
            ASSERT_EQ(FeedInChunks(bytes, chunkBytes, 1 << 10, pattern.scanHere, &chunked, &scannedChunks,
                                   DocumentEncoding::Utf8Bom),
                      DocumentBuilder::Status::Ok)
                << name;
            ExpectSameIndex(*chunked, *TextDocument::FromBytes(bytes, 1 << 20, DocumentEncoding::Utf8), name);
            continue;
        }
        ASSERT_EQ(status, DocumentBuilder::Status::Ok) << name;
        ExpectSameIndex(*chunked, *whole, name);
    }
    EXPECT_GT(scannedChunks, 1000);
}

TEST(TextDocument, AChunkOfTooManyBreaksIsLeftToTheUsualScan) {
    const QByteArray bytes = QByteArray(64, 'a') + QByteArray(64, '\n') + QByteArray(64, 'b');
    char before[16];
    std::memcpy(before, bytes.constData() + 48, 16);
    ChunkScan scan;
    // The middle 64 bytes are all LF: a limit of 32 breaks declines the chunk, and a limit of 64
    // accepts it with all 64 breaks.
    EXPECT_FALSE(ScanUtf8Chunk(bytes.constData() + 64, 64, before, 32, scan));
    EXPECT_TRUE(ScanUtf8Chunk(bytes.constData() + 64, 64, before, 64, scan));
    EXPECT_EQ(scan.breakCount, 64);
    // The list grows past its first room as far as it may.
    const QByteArray many(5056, '\n');
    EXPECT_TRUE(ScanUtf8Chunk(many.constData(), many.size(), before, 8192, scan));
    EXPECT_EQ(scan.breakCount, 5056);
    EXPECT_FALSE(ScanUtf8Chunk(many.constData(), many.size(), before, 5000, scan));
    // Not a whole number of blocks: never scanned on its own.
    EXPECT_FALSE(ScanUtf8Chunk(bytes.constData() + 64, 63, before, 64, scan));

    std::shared_ptr<TextDocument> chunked;
    int scannedChunks = 0;
    // In 64-byte chunks with a limit of 32, chunk 0 is never scanned in advance because it has no
    // 16 bytes before it, chunk 1 declines with 64 breaks, and chunk 2 holds only letters, so
    // exactly one chunk is taken as scanned.
    ASSERT_EQ(FeedInChunks(
                  bytes, 64, 32, [](qint64) { return true; }, &chunked, &scannedChunks),
              DocumentBuilder::Status::Ok);
    EXPECT_EQ(scannedChunks, 1);
    ExpectSameIndex(*chunked, *TextDocument::FromBytes(bytes), "too many breaks");
}
