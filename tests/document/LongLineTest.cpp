#include "TextDocument.h"

#include "DocumentBuilder.h"
#include "TextPieces.h"
#include "common/SyntheticSource.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

#include <algorithm>
#include <random>

namespace {

QByteArray Encoded(const char* encoding, const QString& text) {
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// Every checkpoint of line is where its units say, and a walk from the nearest one ends where a
// walk from the line's start does, for every unit asked (and the ones beside each checkpoint).
void ExpectCheckpointsHold(const TextDocument& document, qint64 line, const QString& text, int minimum) {
    const qint64 start = document.LineByteStart(line);
    const qint64 end = document.LineByteEnd(line);
    std::vector<qint64> units = {0, 1, text.size() - 1, text.size()};
    int inLine = 0;
    for (const UnitCheckpoint& c : document.Checkpoints()) {
        if (c.byte <= start || c.byte > end) continue;
        ++inLine;
        ASSERT_EQ(document.DecodeBytes(start, c.byte).size(), c.units) << c.byte;
        // Decoded from the checkpoint on, the text is the line's from there (ISO-2022-JP: in the
        // set the checkpoint knows, with no escape near).
        qint64 passed = 0;
        const qint64 to = document.AdvanceUnits(c.byte, end, 1000, &passed);
        ASSERT_EQ(document.DecodeBytes(c.byte, to), text.mid(c.units, passed)) << c.byte;
        for (qint64 d : {-1, 0, 1}) units.push_back(c.units + d);
    }
    EXPECT_GE(inLine, minimum);
    std::mt19937 random(5);
    for (int k = 0; k < 40; ++k) units.push_back(qint64(random() % (text.size() + 1)));
    // Walked from the line's start once, in order: each unit's boundary from the one before.
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    qint64 byte = start;
    qint64 walked = 0;
    for (qint64 unit : units) {
        qint64 passed = 0;
        if (unit > walked) byte = document.AdvanceUnits(byte, end, unit - walked, &passed);
        walked += passed;
        qint64 found = 0;
        ASSERT_EQ(document.ByteOfUnit(line, unit, &found), byte) << unit;
        ASSERT_EQ(found, walked) << unit;
        ASSERT_EQ(document.LineSlice(line, unit, unit + 40), text.mid(unit, 40)) << unit;
    }
}

}  // namespace

// A line of megabytes gets a checkpoint each megabyte or so, in every encoding; short lines get
// none; each checkpoint holds, and a column is found from it as from the line's start.
TEST(LongLine, CheckpointsOfALongLineHoldInEveryEncoding) {
    struct Case {
        const char* name;
        const char* encoding;
        QString pattern;
        DocumentEncoding detected;
    };
    const Case cases[] = {
        {"utf-8", "UTF-8", QString::fromUtf16(u"ab ログ監視 😀 é\t"), DocumentEncoding::Utf8},
        {"shift_jis", "Shift_JIS", QString::fromUtf16(u"ab ログ監視 ｱｲ "), DocumentEncoding::Cp932},
        {"euc-jp", "EUC-JP", QString::fromUtf16(u"ab ログ監視 ｱｲ "), DocumentEncoding::EucJp},
        {"iso-2022-jp", "ISO-2022-JP", QString::fromUtf16(u"ab ログ監視 x "), DocumentEncoding::Iso2022Jp},
        // One escape at the line's start, then megabytes of kanji: the set in force far into the
        // line is the one its checkpoints know.
        {"iso-2022-jp kanji only", "ISO-2022-JP", QString::fromUtf16(u"監視記録"), DocumentEncoding::Iso2022Jp},
        {"utf-16le", "UTF-16LE", QString::fromUtf16(u"ab ログ監視 😀 "), DocumentEncoding::Utf16LE},
    };
    constexpr qint64 kLineBytes = qint64(5) << 19;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString line;
        const qint64 patternBytes = Encoded(c.encoding, c.pattern).size();
        while (qint64(line.size()) / c.pattern.size() * patternBytes < kLineBytes) line += c.pattern;
        const QByteArray bom = c.detected == DocumentEncoding::Utf16LE ? "\xFF\xFE" : "";
        auto document = TextDocument::FromBytes(bom + Encoded(c.encoding, "first\n" + line + "\nlast line\n" + line));
        ASSERT_EQ(document->Encoding(), c.detected);
        ASSERT_EQ(document->LineUnits(1), line.size());
        for (const UnitCheckpoint& checkpoint : document->Checkpoints()) {
            const qint64 of = document->LineOfByte(checkpoint.byte);
            EXPECT_TRUE(of == 1 || of == 3) << checkpoint.byte;
        }
        // 24 bytes for each megabyte of a long line.
        EXPECT_LE(document->Checkpoints().size(), 2 * 4u);
        ExpectCheckpointsHold(*document, 1, line, 1);
        // The open last line too.
        ExpectCheckpointsHold(*document, 3, line, 1);
    }
}

// Checkpoints come from the scan whichever way the bytes arrive: appended a bit at a time, the
// open line's stay as it goes on, and a rebuild from a later line keeps those of the lines before.
TEST(LongLine, CheckpointsFollowGrowthAndRebuilds) {
    QString line;
    while (line.size() < (qint64(5) << 19)) line += QString::fromUtf16(u"log 監視 😀 ");
    const QByteArray bytes = ("first\n" + line + "\nlast").toUtf8();
    auto grown = TextDocument::FromBytes(bytes.left(700'000));
    for (qint64 to : {qint64(900'000), qint64(1'700'000), qint64(bytes.size())}) {
        DocumentGrowth growth;
        ASSERT_EQ(DocumentBuilder::GrowFrom(grown, std::make_shared<MemorySource>(bytes), to, &growth),
                  DocumentBuilder::Status::Ok);
        grown->CommitGrowth(growth);
    }
    ASSERT_EQ(grown->LineUnits(1), line.size());
    ExpectCheckpointsHold(*grown, 1, line, 2);

    DocumentBuilder rebuild(*grown, 2, std::make_shared<MemorySource>(bytes));
    ASSERT_EQ(rebuild.FeedFrom(MemorySource(bytes), grown->LineByteStart(2), bytes.size()),
              DocumentBuilder::Status::Ok);
    DocumentBuilder::Status status;
    auto rebuilt = rebuild.Finish(&status);
    ASSERT_EQ(status, DocumentBuilder::Status::Ok);
    EXPECT_EQ(rebuilt->Checkpoints().size(), grown->Checkpoints().size());
    ExpectCheckpointsHold(*rebuilt, 1, line, 2);
}

// A column at the end of a line of 64 MB, and the view's piece there, cost a read of a megabyte
// or two, not a walk through the line.
TEST(LongLine, TheEndOfAHugeLineIsReadWithoutAWalkThroughIt) {
    constexpr qint64 kZeros = qint64(64) << 20;
    auto source = std::make_shared<SyntheticSource>(kZeros, "end of the line\nnext");
    auto document = SyntheticDocument(source);
    ASSERT_TRUE(document);
    const qint64 units = document->LineUnits(0);
    ASSERT_EQ(units, kZeros + 15);
    constexpr qint64 kFewMegabytes = qint64(4) << 20;

    qint64 at = 0;
    EXPECT_EQ(document->ByteOfUnit(0, units - 4, &at), kZeros + 11);
    EXPECT_EQ(at, units - 4);
    EXPECT_LT(source->BytesRead(), kFewMegabytes);

    source->ResetCount();
    EXPECT_EQ(document->LineSlice(0, units - 15, units), "end of the line");
    EXPECT_EQ(document->LineSlice(0, units - 17, units - 14), QString::fromUtf16(u"\u2400\u2400e"));
    EXPECT_LT(source->BytesRead(), kFewMegabytes);

    source->ResetCount();
    PieceTables tables;
    const qint64 last = PiecesOfLine(*document, 0) - 1;
    const PieceBounds bounds = tables.Bounds(*document, 0, last);
    EXPECT_EQ(bounds.unitStart, last * TextPieceUnits);
    EXPECT_EQ(bounds.byteEnd, kZeros + 15);
    EXPECT_EQ(tables.PieceOfUnit(*document, 0, units), last);
    EXPECT_EQ(tables.Bounds(*document, 0, last / 2).unitStart, last / 2 * TextPieceUnits);
    EXPECT_LT(source->BytesRead(), kFewMegabytes);
}
