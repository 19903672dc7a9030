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

// Japanese log lines of many kinds (kanji, kana, half-width katakana, full-width forms), so that
// the bytes of each encoding vary as those of a real log do.
QString JapaneseLog(int lines) {
    static const char16_t* const kMessages[] = {
        u"ログを監視しています",
        u"ファイルが更新されました（サイズ 12,345 バイト）",
        u"接続は完了しました",
        u"設定を読み込みました: 表示言語は日本語、文字コードは自動判別",
        u"警告: ディスクの空き容量が少なくなっています（残り５％）",
        u"エラー: 要求がタイムアウトしました。三十秒後に再試行します",
        u"利用者「山田太郎」がログインしました",
        u"バックアップ処理を開始します。対象は１２個のフォルダです",
        u"データベースへの問い合わせに失敗しました：権限がありません",
        u"ｷｬｯｼｭを消去しました ﾃｽﾄ ｿｰｽ",
        u"新しい版が見つかりました。更新を適用しますか？",
        u"印刷ジョブを送信中…",
        u"東京都千代田区丸の内一丁目 〒100-0005 の営業所に転送",
        u"処理時間は平均３秒、最大１８秒でした",
        u"致命的なエラーのため終了します",
        u"送信者：経理部 鈴木花子、件名：請求書の確認について",
        u"検索条件に一致する記録は見つかりませんでした",
        u"温度センサーの値が上限を超えました: 摂氏８５度",
    };
    QString text;
    for (int i = 0; i < lines; ++i) {
        text += QStringLiteral("2024-03-14 09:%1:%2 INFO [worker-%3] ")
                    .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 7);
        text += QString::fromUtf16(kMessages[size_t(i * 7 + i / 18) % std::size(kMessages)]);
        text += u'\n';
    }
    return text;
}

// UTF-8 lines, count of them cut after the first byte of their last Japanese character, as a
// writer that cuts lines at a byte limit leaves them; spread evenly over the text.
QByteArray WithCutLines(const QString& text, int count) {
    QList<QByteArray> lines = text.toUtf8().split('\n');
    const int step = std::max<int>(1, int(lines.size() - 1) / count);
    for (int k = 0; k < count; ++k) {
        QByteArray& line = lines[(k * step + step / 2) % (lines.size() - 1)];
        qsizetype lead = line.size() - 1;
        while (lead > 0 && (static_cast<unsigned char>(line[lead]) & 0xC0) != 0xC0) --lead;
        line.truncate(lead + 1);
    }
    return lines.join('\n');
}

// Bytes as in an executable or a compressed file: mostly random, with runs of ASCII names.
QByteArray BinaryIsh(qsizetype size) {
    std::mt19937 random(5);
    QByteArray bytes;
    while (bytes.size() < size) {
        if (random() % 8 == 0) {
            bytes += "libkelmora.so.1\0GLIBC_2.34\0";
        } else {
            for (int k = 0; k < 64; ++k) bytes.append(char(random() % 256));
        }
    }
    return bytes;
}

// Stray invalid bytes in UTF-8 text leave it UTF-8, shown with one U+FFFD for each invalid
// sequence; Shift_JIS, EUC-JP and binary bytes, which are invalid UTF-8 nearly everywhere, are
// not taken for it.
TEST(Encoding, Utf8WithStrayBytesStaysUtf8AndOtherBytesDoNot) {
    struct Case {
        const char* name;
        QByteArray bytes;
        DocumentEncoding encoding;
        qint64 replacements;  // U+FFFD shown; -1: not counted
    };
    const QString log = JapaneseLog(4000);  // about 330 KB in UTF-8
    const QString shortLog = JapaneseLog(30);
    QByteArray binaryField = log.toUtf8();
    binaryField.insert(binaryField.size() / 2, BinaryIsh(600));
    const Case cases[] = {
        {"utf-8, 1 cut line", WithCutLines(log, 1), DocumentEncoding::Utf8Bom, 1},
        {"utf-8, 10 cut lines", WithCutLines(log, 10), DocumentEncoding::Utf8Bom, 10},
        {"utf-8, 1000 cut lines", WithCutLines(log, 1000), DocumentEncoding::Utf8Bom, 1000},
        {"short utf-8, 1 cut line", WithCutLines(shortLog, 1), DocumentEncoding::Utf8Bom, 1},
        {"utf-8 with a binary field", binaryField, DocumentEncoding::Utf8Bom, -1},
        {"utf-8 with a lone byte", log.toUtf8() + "\xFF\n", DocumentEncoding::Utf8Bom, 1},
        // The file's start counts too: far from it, the bytes around one stray character say little.
        {"utf-8, a shift_jis character far on", log.toUtf8() + QByteArray(100000, 'b') + "\x93\xFA\n",
         DocumentEncoding::Utf8Bom, 2},
        {"shift_jis, short", Encoded("Shift_JIS", JapaneseLog(1)), DocumentEncoding::Cp932, 0},
        {"shift_jis, long", Encoded("Shift_JIS", log), DocumentEncoding::Cp932, 0},
        {"shift_jis half-width katakana", Encoded("Shift_JIS", QString::fromUtf16(u"ﾃｽﾄ ｿｰｽ ｷｬｯｼｭ ﾒﾆｭｰ ｶﾞｿﾞｸ\n")),
         DocumentEncoding::Cp932, 0},
        {"euc-jp, short", Encoded("EUC-JP", JapaneseLog(1)), DocumentEncoding::EucJp, 0},
        {"euc-jp, long", Encoded("EUC-JP", log), DocumentEncoding::EucJp, 0},
        {"binary", BinaryIsh(100 * 1000), DocumentEncoding::Cp932, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = TextDocument::FromBytes(c.bytes);
        EXPECT_EQ(document->Encoding(), c.encoding);
        const QString text = WholeText(*document);
        if (c.replacements >= 0) {
            EXPECT_EQ(text.count(QChar(0xFFFD)), c.replacements);
        }
        // Every line but the cut ones reads as written.
        if (c.encoding != DocumentEncoding::Utf8Bom || c.replacements < 0) continue;
        const QStringList lines = text.split(u'\n');
        const QStringList written = QString::fromUtf8(c.bytes).split(u'\n');
        ASSERT_EQ(lines.size(), written.size());
        for (qsizetype k = 0; k < lines.size(); ++k) {
            if (!written[k].contains(QChar(0xFFFD))) {
                ASSERT_EQ(lines[k], written[k]) << "line " << k;
            }
        }
        ExpectIndexMatchesText(*document, c.name);
    }
}

// Invalid UTF-8 shows one U+FFFD for each maximal subpart, as the Unicode standard recommends
// and Python's errors="replace" does; the index, a slice of a long line and the decoder agree.
TEST(Encoding, InvalidUtf8ShowsOneReplacementForEachMaximalSubpart) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"a character cut short",
         "\xE3\x81"
         "A",
         QString::fromUtf16(u"\uFFFDA")},
        {"cut short before the next character", "\xE3\x81\xE3\x81\x82", QString::fromUtf16(u"\uFFFDあ")},
        {"four bytes cut short",
         "\xF0\x9F\x98"
         "A",
         QString::fromUtf16(u"\uFFFDA")},
        {"cut short before a break", "\xF1\x80\x80\nx", QString::fromUtf16(u"\uFFFD\nx")},
        {"cut short before cr lf", "\xE3\x81\r\nx", QString::fromUtf16(u"\uFFFD\nx")},
        {"overlong", "\xC0\x80", QString::fromUtf16(u"\uFFFD\uFFFD")},
        {"overlong of three bytes", "\xE0\x80\x80", QString::fromUtf16(u"\uFFFD\uFFFD\uFFFD")},
        {"surrogate", "\xED\xA0\x80", QString::fromUtf16(u"\uFFFD\uFFFD\uFFFD")},
        {"above U+10FFFF", "\xF4\x90\x80\x80", QString::fromUtf16(u"\uFFFD\uFFFD\uFFFD\uFFFD")},
        {"stray continuation bytes", "\x80\x80", QString::fromUtf16(u"\uFFFD\uFFFD")},
        {"no lead byte",
         "\xFF\xFE"
         "a",
         QString::fromUtf16(u"\uFFFD\uFFFDa")},
        {"astral between bad bytes", "\x80\xF0\x9F\x98\x80\x80", QString::fromUtf16(u"\uFFFD\U0001F600\uFFFD")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = "ログ " + c.bytes + " 監視";
        const QString text = QString::fromUtf16(u"ログ ") + c.text + QString::fromUtf16(u" 監視");
        auto document = TextDocument::FromBytes(bytes, DocumentLimit(), DocumentEncoding::Utf8);
        EXPECT_EQ(WholeText(*document), text);
        ExpectIndexMatchesText(*document, c.name);
        qsizetype lineEnd = 0;
        while (lineEnd < bytes.size() && bytes[lineEnd] != '\r' && bytes[lineEnd] != '\n') ++lineEnd;
        const QByteArray line = bytes.left(lineEnd);
        EXPECT_EQ(DecodeText(DocumentEncoding::Utf8Bom, line.constData(), line.size(), false),
                  text.section(u'\n', 0, 0));

        // The same bytes over and over in one long line: any slice of it is that part of it.
        QByteArray longLine;
        QString longText;
        while (longText.size() <= TextDocument::kSlicedLineUnits + 1000) {
            longLine += line;
            longText += text.section(u'\n', 0, 0);
        }
        auto longDocument =
            TextDocument::FromBytes("first\n" + longLine + "\nlast\n", DocumentLimit(), DocumentEncoding::Utf8);
        ASSERT_EQ(longDocument->LineUnits(1), longText.size());
        std::mt19937 random(3);
        for (int k = 0; k < 20; ++k) {
            const qint64 a = qint64(random() % quint64(longText.size() + 1));
            const qint64 b = qint64(random() % quint64(longText.size() + 1));
            const qint64 left = std::min(a, b);
            const qint64 right = std::max(a, b);
            ASSERT_EQ(longDocument->LineSlice(1, left, right), longText.mid(left, right - left))
                << left << ".." << right;
        }
    }
}

TEST(Encoding, ScannerAndDecoderAgreeOnAnyBytes) {
    // Caret offsets rely on the index counting what the decoder gives.
    std::mt19937 random(13);
    const char iso[] = {'\x1b', '$', '(', 'B', '@', 'D', 'J', 'I', '!', '~', '0', '\r', '\n', ' ', '\x80'};
    // Leads, continuation bytes of each range and bytes that are never UTF-8, so that sequences
    // are cut short at every length.
    const char utf8[] = {'\xC2', '\xE3', '\xE0', '\xED', '\xF0', '\xF4', '\x80', '\x9F',
                         '\xA0', '\xBF', '\xC0', '\xFF', 'a',    '\r',   '\n'};
    for (int round = 0; round < 300; ++round) {
        QByteArray euc;
        QByteArray jis;
        QByteArray bad;
        for (int i = 0; i < 60; ++i) {
            euc.append(char(random() % 8 == 0 ? '\n' : random() % 256));
            jis.append(iso[random() % sizeof(iso)]);
            bad.append(utf8[random() % sizeof(utf8)]);
        }
        const std::string name = "round " + std::to_string(round);
        ExpectIndexMatchesText(*TextDocument::FromBytes(euc, DocumentLimit(), DocumentEncoding::EucJp), name);
        ExpectIndexMatchesText(*TextDocument::FromBytes(jis, DocumentLimit(), DocumentEncoding::Iso2022Jp), name);
        ExpectIndexMatchesText(*TextDocument::FromBytes(bad, DocumentLimit(), DocumentEncoding::Utf8), name);
    }
}

}  // namespace
