#include "EncodingChoice.h"
#include "TextCodec.h"
#include "TextDocument.h"
#include "TextPieces.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

#include <random>
#include <utility>
#include <vector>

namespace {

QString WholeText(const TextDocument& document) {
    return document.Text(0, document.TextLength());
}

QByteArray Encoded(const char* encoding, const QString& text) {
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// Every line decodes to exactly as many code units as the index counts for it.
void ExpectIndexMatchesText(const TextDocument& document, const std::string& name) {
    qint64 offset = 0;
    for (qint64 line = 0; line < document.LineCount(); ++line) {
        ASSERT_EQ(document.LineCharStart(line), offset) << name << " line " << line;
        ASSERT_EQ(document.LineText(line).size(), document.LineUnits(line)) << name << " line " << line;
        offset += document.LineUnits(line) + 2;
    }
    EXPECT_EQ(document.TextLength(), offset - 2) << name;
}

const QString kJapanese =
    QString::fromUtf16(u"ログを監視しています。ファイルが更新されました。\n接続は完了しました。\n");

TEST(Encoding, EachEncodingIsDetectedAndRead) {
    struct Case {
        const char* name;
        QByteArray bytes;
        DocumentEncoding encoding;
        QString text;
    };
    const Case cases[] = {
        {"utf-8", kJapanese.toUtf8(), DocumentEncoding::Utf8, kJapanese},
        {"shift_jis", Encoded("Shift_JIS", kJapanese), DocumentEncoding::Cp932, kJapanese},
        {"euc-jp", Encoded("EUC-JP", kJapanese), DocumentEncoding::EucJp, kJapanese},
        {"euc-jp half-width katakana and JIS X 0212", Encoded("EUC-JP", kJapanese) + "\xA4\xA2\x8E\xB1\x8F\xB0\xA1",
         DocumentEncoding::EucJp, kJapanese + QString::fromUtf16(u"あｱ丂")},
        {"iso-2022-jp", Encoded("ISO-2022-JP", kJapanese), DocumentEncoding::Iso2022Jp, kJapanese},
        {"iso-2022-jp lines start in ascii", "\x1b$B$\"\r\n$\"\x1b(J\\", DocumentEncoding::Iso2022Jp,
         QString::fromUtf16(u"あ\n$\"¥")},
        {"iso-2022-jp katakana and JIS X 0212", "\x1b(I1\x1b$(D0!\x1b(B!", DocumentEncoding::Iso2022Jp,
         QString::fromUtf16(u"ｱ丂!")},
        {"utf-16le without bom", Encoded("UTF-16LE", kJapanese), DocumentEncoding::Utf16LE, kJapanese},
        {"utf-16be without bom", Encoded("UTF-16BE", kJapanese), DocumentEncoding::Utf16BE, kJapanese},
        {"utf-16le ascii without bom", Encoded("UTF-16LE", "tail -f\nworks\n"), DocumentEncoding::Utf16LE,
         "tail -f\nworks\n"},
    };
    for (const Case& c : cases) {
        auto document = TextDocument::FromBytes(c.bytes);
        EXPECT_EQ(document->Encoding(), c.encoding) << c.name;
        EXPECT_EQ(WholeText(*document), c.text) << c.name;
        ExpectIndexMatchesText(*document, c.name);
    }
}

TEST(Encoding, AChosenEncodingIsUsedWhateverTheBytes) {
    struct Case {
        const char* choice;
        QByteArray bytes;
        QString text;
    };
    const QByteArray euc = Encoded("EUC-JP", kJapanese);
    const Case cases[] = {
        {"EUC-JP", euc, kJapanese},
        {"Shift_JIS", Encoded("Shift_JIS", kJapanese), kJapanese},
        {"ISO-2022-JP", Encoded("ISO-2022-JP", kJapanese), kJapanese},
        {"UTF-16LE", Encoded("UTF-16LE", kJapanese), kJapanese},
        {"UTF-16BE", "\xFE\xFF\x30\x42", QString::fromUtf16(u"あ")},
        // Read as UTF-8, bytes that are not show one replacement each.
        {"UTF-8", "a\xA4\xA2", QString::fromUtf16(u"a\uFFFD\uFFFD")},
        {"UTF-8", "\xEF\xBB\xBFx", "x"},
    };
    for (const Case& c : cases) {
        const std::optional<DocumentEncoding> chosen = ChosenEncoding(c.choice);
        ASSERT_TRUE(chosen) << c.choice;
        auto document = TextDocument::FromBytes(c.bytes, DocumentLimit(), chosen);
        EXPECT_EQ(EncodingInUseName(document->Encoding()), c.choice);
        EXPECT_EQ(WholeText(*document), c.text) << c.choice;
    }
    EXPECT_FALSE(ChosenEncoding("auto"));
    EXPECT_FALSE(ChosenEncoding("KOI8-R"));
    EXPECT_EQ(EncodingChoiceNames().size(), 7);
}

TEST(Encoding, TheSampleIsTakenWhereUtf8Fails) {
    // A log whose first 200 KB are ASCII: the start alone tells nothing.
    QByteArray bytes;
    while (bytes.size() < 200 * 1000) bytes += "2024-03-14 09:05:08 INFO request took 5 ms\n";
    bytes += Encoded("EUC-JP", kJapanese);
    auto document = TextDocument::FromBytes(bytes);
    EXPECT_EQ(document->Encoding(), DocumentEncoding::EucJp);
    EXPECT_EQ(document->LineText(document->LineCount() - 3), kJapanese.section(u'\n', 0, 0));
}

TEST(Encoding, PiecesOfALongIso2022LineReadAsTheWholeLine) {
    // One line of ten thousand kanji, in one designation: its later pieces begin in the middle.
    QString line;
    const QString kanji = QString::fromUtf16(u"監視接続完了処理開始更新");
    for (int k = 0; k < 10000; ++k) line += kanji.at(k % kanji.size());
    const QByteArray bytes = Encoded("ISO-2022-JP", line + QStringLiteral("\nx\n"));
    auto document = TextDocument::FromBytes(bytes);
    ASSERT_EQ(document->Encoding(), DocumentEncoding::Iso2022Jp);
    ASSERT_EQ(document->LineText(0), line);
    PieceTables tables;
    QString joined;
    for (qint64 piece = 0; piece < PiecesOfLine(*document, 0); ++piece) {
        const PieceBounds bounds = tables.Bounds(*document, 0, piece);
        joined += document->DecodeBytes(bounds.byteStart, bounds.byteEnd);
    }
    EXPECT_EQ(joined, line);
}

// A slice of a long line, decoded alone, is that part of the line decoded whole: in every
// encoding, at any bounds, a character of two units cut by one included, across lines too.
TEST(Encoding, ASliceOfALongLineIsThatPartOfTheWholeLine) {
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
        // With its byte order mark: the sample, mostly kanji, is no test of detection.
        {"utf-16le", "UTF-16LE", QString::fromUtf16(u"ab ログ監視 😀 "), DocumentEncoding::Utf16LE},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString line;
        while (line.size() <= TextDocument::kSlicedLineUnits + 1000) line += c.pattern;
        const QByteArray bom = c.detected == DocumentEncoding::Utf16LE ? "\xFF\xFE" : "";
        auto document = TextDocument::FromBytes(bom + Encoded(c.encoding, "first\n" + line + "\nlast line\n"));
        ASSERT_EQ(document->Encoding(), c.detected);
        ASSERT_EQ(document->LineText(1), line);
        const qint64 units = line.size();
        std::vector<std::pair<qint64, qint64>> bounds = {{0, 1}, {1, units}, {units - 1, units}, {5, 5}};
        for (int k = 0; k < 60; ++k) {
            const qint64 a = qint64(random() % (units + 1));
            const qint64 b = qint64(random() % (units + 1));
            bounds.emplace_back(std::min(a, b), std::max(a, b));
        }
        for (auto [left, right] : bounds) {
            ASSERT_EQ(document->LineSlice(1, left, right), line.mid(left, right - left)) << left << ".." << right;
        }
        // From the middle of the long line into the next one, and from the first into it.
        const qint64 start = document->LineCharStart(1);
        EXPECT_EQ(document->Text(start + units - 300, document->LineCharStart(2) + 4),
                  line.mid(units - 300) + "\nlast");
        EXPECT_EQ(document->Text(3, start + 9), "st\n" + line.left(9));
    }
}

// Each decode of ISO-2022-JP begins in ASCII, whatever the one before ended in: a piece of a long
// line that ends within a kanji run must not turn the next text into halves of kanji.
TEST(Encoding, AnIso2022DecodeBeginsInAsciiWhateverCameBefore) {
    const QByteArray kanjiRun = "\x1b$B%m%0";  // ログ, left without the escape back to ASCII
    EXPECT_EQ(DecodeText(DocumentEncoding::Iso2022Jp, kanjiRun.constData(), kanjiRun.size(), false),
              QString::fromUtf16(u"ログ"));
    const QByteArray ascii = "tail -f";
    EXPECT_EQ(DecodeText(DocumentEncoding::Iso2022Jp, ascii.constData(), ascii.size(), false), "tail -f");
}

TEST(Encoding, ScannerAndDecoderAgreeOnAnyBytes) {
    // Caret offsets rely on the index counting what the decoder gives.
    std::mt19937 random(13);
    const char iso[] = {'\x1b', '$', '(', 'B', '@', 'D', 'J', 'I', '!', '~', '0', '\r', '\n', ' ', '\x80'};
    for (int round = 0; round < 300; ++round) {
        QByteArray euc;
        QByteArray jis;
        for (int i = 0; i < 60; ++i) {
            euc.append(char(random() % 8 == 0 ? '\n' : random() % 256));
            jis.append(iso[random() % sizeof(iso)]);
        }
        const std::string name = "round " + std::to_string(round);
        ExpectIndexMatchesText(*TextDocument::FromBytes(euc, DocumentLimit(), DocumentEncoding::EucJp), name);
        ExpectIndexMatchesText(*TextDocument::FromBytes(jis, DocumentLimit(), DocumentEncoding::Iso2022Jp), name);
    }
}

}  // namespace
