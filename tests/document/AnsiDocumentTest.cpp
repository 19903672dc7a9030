#include "AnsiEscapes.h"
#include "DocumentCopy.h"
#include "DocumentSearch.h"
#include "DocumentSnapshot.h"
#include "TextDocument.h"
#include "TextPieces.h"

#include <gtest/gtest.h>

#include <QStringEncoder>
#include <QStringList>

#include <vector>

namespace {

// A coloured log as a program writes it: a level in green, a cursor move, a title, a sequence
// cut by the end of its line, and a plain line after it.
const QString kLog = QStringLiteral(
    "\x1B[32mINFO\x1B[0m start\r\n"
    "\x1B[1;31mERROR\x1B[m disk \x1B[2Kfull\n"
    "\x1B]0;title\x07 ok\x1B[3\n"
    "plain\n");
const QStringList kShownLines = {u"INFO start"_qs, u"ERROR disk full"_qs, u" ok"_qs, u"plain"_qs, u""_qs};

QByteArray Encode(const QString& text, DocumentEncoding encoding) {
    switch (encoding) {
    case DocumentEncoding::Utf16LE: return QStringEncoder(QStringEncoder::Utf16LE)(text);
    case DocumentEncoding::Utf16BE: return QStringEncoder(QStringEncoder::Utf16BE)(text);
    case DocumentEncoding::Cp932: return QStringEncoder("Shift_JIS")(text);
    case DocumentEncoding::EucJp: return QStringEncoder("EUC-JP")(text);
    default: return text.toUtf8();
    }
}

class HiddenEscapesTest : public ::testing::TestWithParam<DocumentEncoding> {};

// Lengths, offsets and texts all count the shown text alone, in every encoding that can hold
// sequences.
TEST_P(HiddenEscapesTest, LinesCountAndReadTheShownText) {
    const QString log = kLog + u"日本語\x1B[7m反転\x1B[0m"_qs;
    QStringList shown = kShownLines;
    shown.back() = u"日本語反転"_qs;
    const auto document = TextDocument::FromBytes(Encode(log, GetParam()), DocumentLimit(), GetParam(), true);
    ASSERT_TRUE(document->HidesEscapes());
    ASSERT_EQ(document->LineCount(), shown.size());
    qint64 start = 0;
    for (qint64 line = 0; line < document->LineCount(); ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(document->LineText(line), shown[line]);
        EXPECT_EQ(document->LineUnits(line), shown[line].size());
        EXPECT_EQ(document->LineCharStart(line), start);
        start += shown[line].size() + 2;
    }
    EXPECT_EQ(document->Text(0, document->TextLength()), shown.join(u'\n'));
    // Caret offsets: the unit after "ERROR d" lies past the hidden sequences before and in it.
    qint64 at = 0;
    const qint64 byte = document->ByteOfUnit(1, 7, &at);
    EXPECT_EQ(at, 7);
    EXPECT_EQ(document->DecodeBytes(byte, document->LineByteEnd(1)), u"isk full"_qs);
    EXPECT_EQ(document->LineSlice(1, 6, 15), u"disk full"_qs);
}

// Copy gives the shown text, over whole lines and from inside a line.
TEST_P(HiddenEscapesTest, CopyTakesTheShownText) {
    const auto document = TextDocument::FromBytes(Encode(kLog, GetParam()), DocumentLimit(), GetParam(), true);
    const DocumentSnapshot snapshot(document);
    const struct {
        qint64 from, to;
        QString text;
    } cases[] = {
        {0, 4, u"INFO"_qs},
        {5, 10, u"start"_qs},
        {0, document->TextLength(), kShownLines.join(u'\n')},
        {12 + 6, 12 + 15, u"disk full"_qs},
        {12 + 11, 12 + 17 + 3, u"full\n ok"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const CopiedText copied = CopyText(snapshot, c.from, c.to);
        ASSERT_EQ(copied.outcome, CopyOutcome::Done);
        EXPECT_EQ(QString::fromUtf8(copied.utf8), c.text);
    }
}

// Find matches the shown text, across hidden sequences, and gives shown offsets; a sequence's
// own characters match nothing.
TEST_P(HiddenEscapesTest, FindMatchesTheShownText) {
    const auto document = TextDocument::FromBytes(Encode(kLog, GetParam()), DocumentLimit(), GetParam(), true);
    const DocumentSnapshot snapshot(document);
    const struct {
        FindQuery query;
        qint64 count;
        qint64 first;
    } cases[] = {
        {{u"INFO start"_qs, false, false}, 1, 0},       {{u"disk full"_qs, false, false}, 1, 12 + 6},
        {{u"disk\\s+full"_qs, false, true}, 1, 12 + 6}, {{u"32m"_qs, false, false}, 0, -1},
        {{u"title"_qs, false, false}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.needle.toStdString());
        for (const bool decodedOnly : {false, true}) {
            SearchControl control;
            control.decodedOnly = decodedOnly;
            const MatchCount count = CountMatches(snapshot, LineMatcher(c.query), 0, control);
            EXPECT_EQ(count.closed + count.open, c.count);
        }
        const FindResult found = FindMatch(snapshot, LineMatcher(c.query), 0, true);
        EXPECT_EQ(found.match ? found.match->offset : -1, c.first);
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, HiddenEscapesTest,
                         ::testing::Values(DocumentEncoding::Utf8, DocumentEncoding::Utf8Bom, DocumentEncoding::Cp932,
                                           DocumentEncoding::EucJp, DocumentEncoding::Utf16LE,
                                           DocumentEncoding::Utf16BE));

// With the sequences not hidden, everything is as it always was: they are text.
TEST(HiddenEscapes, OffShowsTheRawText) {
    const auto document = TextDocument::FromBytes(kLog.toUtf8(), DocumentLimit(), DocumentEncoding::Utf8, false);
    EXPECT_FALSE(document->HidesEscapes());
    EXPECT_EQ(document->LineText(0), u"\x1B[32mINFO\x1B[0m start"_qs);
    EXPECT_EQ(document->LineUnits(0), 19);
    const CopiedText copied = CopyText(DocumentSnapshot(document), 0, 9);
    EXPECT_EQ(QString::fromUtf8(copied.utf8), u"\x1B[32mINFO"_qs);
}

// ISO-2022-JP designates its character sets with escapes of its own: they are never taken for
// sequences to hide.
TEST(HiddenEscapes, Iso2022JpKeepsItsDesignations) {
    const QByteArray bytes = QStringEncoder("ISO-2022-JP")(u"日本\n"_qs);
    const auto document = TextDocument::FromBytes(bytes, DocumentLimit(), DocumentEncoding::Iso2022Jp, true);
    EXPECT_FALSE(document->HidesEscapes());
    EXPECT_EQ(document->LineText(0), u"日本"_qs);
}

// A line of megabytes with sequences all through it: checkpoints, pieces, slices and copies
// far into it count the shown text as a read of the whole line does.
TEST(HiddenEscapes, LongLineCountsFromCheckpoints) {
    QString raw;
    QString shown;
    for (int i = 0; shown.size() < (3 << 20); ++i) {
        const QString word = QString::number(i) + u' ';
        raw += (i % 3 == 0 ? u"\x1B[3"_qs + QString::number(i % 8) + u'm' : QString()) + word;
        if (i % 5 == 0) raw += u"\x1B]8;;http://x/\x1B\\"_qs;
        shown += word;
    }
    const auto document =
        TextDocument::FromBytes((raw + u"\nend"_qs).toUtf8(), DocumentLimit(), DocumentEncoding::Utf8, true);
    ASSERT_FALSE(document->Checkpoints().empty());
    ASSERT_EQ(document->LineUnits(0), shown.size());
    for (const qint64 left : {qint64(0), qint64(700000), qint64(2900001), shown.size() - 40}) {
        SCOPED_TRACE(left);
        EXPECT_EQ(document->LineSlice(0, left, left + 40), shown.mid(left, 40));
        const CopiedText copied = CopyText(DocumentSnapshot(document), left, left + 40);
        EXPECT_EQ(QString::fromUtf8(copied.utf8), shown.mid(left, 40));
    }
    PieceTables tables;
    const qint64 pieces = PiecesOfLine(*document, 0);
    for (const qint64 index : {qint64(1), pieces / 2, pieces - 1}) {
        const PieceBounds bounds = tables.Bounds(*document, 0, index);
        EXPECT_EQ(document->DecodeBytes(bounds.byteStart, bounds.byteEnd),
                  shown.mid(bounds.unitStart, bounds.unitEnd - bounds.unitStart));
    }
    // The style a piece begins in is the one the text before it leaves.
    const PieceBounds second = tables.Bounds(*document, 0, 1);
    const qint64 rawAt = document->DecodeStyled(document->LineByteStart(0), second.byteStart, {}, &raw).endStyle ==
                                 tables.StyleAt(*document, 0, 1)
                             ? 1
                             : 0;
    EXPECT_EQ(rawAt, 1);
}

}  // namespace
