// The first screen of a big file: the lines at either end, read straight from the file in the
// encoding the full load decides, each the same text as the full document's line on those bytes.
#include "FirstScreen.h"

#include "ByteSource.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

// A screen of a few KiB, so that a file of many screens stays small.
constexpr qint64 kScreen = 4096;

QByteArray Encoded(const char* encoding, const QString& text, bool bom = false) {
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// Lines of a log, each with its number, Japanese in most, ended by lineBreak; the last without
// one when lastBreak is false.
QString LogLines(int count, const QString& lineBreak, bool lastBreak) {
    QString text;
    for (int k = 0; k < count; ++k) {
        text += QStringLiteral("2024-05-17 10:%1 [%2] ").arg(k % 60, 2, 10, QChar('0')).arg(k, 6, 10, QChar('0'));
        text += k % 3 == 0 ? QStringLiteral("処理を開始しました 接続 完了") : QStringLiteral("request served in 3 ms");
        if (k + 1 < count || lastBreak) text += lineBreak;
    }
    return text;
}

bool SameFamily(DocumentEncoding a, DocumentEncoding b) {
    auto family = [](DocumentEncoding e) { return e == DocumentEncoding::Utf8Bom ? DocumentEncoding::Utf8 : e; };
    return family(a) == family(b);
}

struct ScreenCase {
    const char* name;
    QByteArray bytes;
};

std::vector<ScreenCase> ScreenCases() {
    const QString lf = QStringLiteral("\n");
    const QString crlf = QStringLiteral("\r\n");
    QString longLast = LogLines(200, lf, true);
    longLast += QString(3 * kScreen, QChar(u'長')) + QStringLiteral(" end of the long line");
    QString overSearch = LogLines(50, lf, true);
    overSearch += QString(int(kFirstScreenLineSearch), QChar('x')) + QStringLiteral("の最後");
    return {
        {"utf8", LogLines(400, lf, true).toUtf8()},
        {"utf8 crlf", LogLines(400, crlf, true).toUtf8()},
        {"utf8 last line without a break", LogLines(400, lf, false).toUtf8()},
        {"shift_jis crlf", Encoded("Shift_JIS", LogLines(400, crlf, true))},
        {"euc-jp", Encoded("EUC-JP", LogLines(400, lf, false))},
        {"utf16le crlf", Encoded("UTF-16LE", LogLines(400, crlf, true), true)},
        {"utf16be", Encoded("UTF-16BE", LogLines(400, lf, false), true)},
        {"iso-2022-jp", Encoded("ISO-2022-JP", LogLines(400, crlf, true))},
        {"shorter than a screen", LogLines(20, lf, true).toUtf8()},
        {"a last line longer than a screen", longLast.toUtf8()},
        {"a last line longer than the search", overSearch.toUtf8()},
        {"shift_jis last line longer than a screen", Encoded("Shift_JIS", longLast)},
    };
}

class FirstScreenTable : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(FirstScreenTable, EachEndShowsTheFullDocumentsLinesOnTheSameBytes) {
    const ScreenCase& c = GetParam();
    const auto full = TextDocument::FromBytes(c.bytes);
    for (FirstScreenEnd end : {FirstScreenEnd::Head, FirstScreenEnd::Tail}) {
        SCOPED_TRACE(end == FirstScreenEnd::Head ? "head" : "tail");
        FirstScreenOptions options;
        options.end = end;
        options.bytes = kScreen;
        const auto screen = ReadFirstScreen(std::make_shared<MemorySource>(c.bytes), c.bytes.size(), options);
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->IsFirstScreen());
        EXPECT_TRUE(SameFamily(screen->Encoding(), full->Encoding()))
            << EncodingName(screen->Encoding()) << " against " << EncodingName(full->Encoding());
        const bool whole = c.bytes.size() <= kScreen;
        // Numbers are known for the head and a whole file only: never a wrong one.
        EXPECT_EQ(screen->LineNumbersKnown(), whole || end == FirstScreenEnd::Head);
        EXPECT_EQ(screen->FileByteBase() == 0, whole || end == FirstScreenEnd::Head);
        if (!whole) {
            EXPECT_LE(screen->ByteSize(), kFirstScreenLineSearch + 2 * kScreen);
        }
        if (end == FirstScreenEnd::Tail) {
            EXPECT_EQ(screen->FileByteBase() + screen->ByteSize(), c.bytes.size());
        }
        const qint64 lines = screen->TextLineCount();
        ASSERT_GT(lines, 0);
        for (qint64 line = 0; line < lines; ++line) {
            const FilePlace place = PlaceInFile(*screen, screen->LineCharStart(line));
            const qint64 fullLine = LineOfPlace(*full, place);
            if (screen->LineNumbersKnown()) {
                EXPECT_EQ(fullLine, line);
            }
            const QString shown = screen->LineText(line);
            // A line cut by the screen's edge is a part of the full one: the head's last line
            // (a line longer than the screen), or the tail's first (longer than the search).
            if (line + 1 == lines && end == FirstScreenEnd::Head && !whole && shown != full->LineText(fullLine)) {
                EXPECT_TRUE(full->LineText(fullLine).startsWith(shown)) << line;
            } else if (line == 0 && full->LineByteStart(fullLine) != place.lineByte) {
                EXPECT_TRUE(full->LineText(fullLine).endsWith(shown)) << line;
            } else {
                ASSERT_EQ(shown, full->LineText(fullLine)) << "line " << line << " of " << lines;
            }
        }
        if (end == FirstScreenEnd::Tail) {
            // The screen's end is the file's.
            EXPECT_EQ(LineOfPlace(*full, PlaceInFile(*screen, screen->TextLength())), full->LineCount() - 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, FirstScreenTable, ::testing::ValuesIn(ScreenCases()),
                         [](const ::testing::TestParamInfo<ScreenCase>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// An ISO-2022-JP line shifted into kanji and back: the tail's first line starts in ASCII, as
// the full load starts every line.
TEST(FirstScreen, AnIso2022TailStartsInAsciiAtALineStart) {
    const QByteArray bytes = Encoded("ISO-2022-JP", LogLines(300, QStringLiteral("\n"), true));
    ASSERT_TRUE(bytes.contains("\x1b$B"));
    FirstScreenOptions options;
    options.bytes = kScreen;
    const auto screen = ReadFirstScreen(std::make_shared<MemorySource>(bytes), bytes.size(), options);
    ASSERT_EQ(screen->Encoding(), DocumentEncoding::Iso2022Jp);
    EXPECT_TRUE(screen->LineText(0).startsWith("2024-05-17")) << screen->LineText(0).toStdString();
    EXPECT_TRUE(screen->LineText(screen->TextLineCount() - 1).contains(QStringLiteral("[000299]")));
}

// A caret and a top line on a screen go to the same bytes and column of the full text.
TEST(FirstScreen, APlaceOnAScreenIsTheSamePlaceInTheFullText) {
    const QByteArray bytes = LogLines(500, QStringLiteral("\r\n"), true).toUtf8();
    const auto full = TextDocument::FromBytes(bytes);
    FirstScreenOptions options;
    options.bytes = kScreen;
    const auto screen = ReadFirstScreen(std::make_shared<MemorySource>(bytes), bytes.size(), options);
    const qint64 line = 5;
    const qint64 offset = screen->LineCharStart(line) + 12;
    const qint64 mapped = OffsetOfPlace(*full, PlaceInFile(*screen, offset));
    EXPECT_EQ(full->Text(mapped, mapped + 20), screen->Text(offset, offset + 20));
    // Past the full text's end (a tail grown since), the last line.
    FilePlace beyond{qint64(bytes.size()) + 100, 3};
    EXPECT_EQ(LineOfPlace(*full, beyond), full->LineCount() - 1);
}

// The file read by path, and grown by an append while the full load runs.
TEST(FirstScreen, ATailsScreenGrowsByWhatIsAppended) {
    QTemporaryDir folder;
    QByteArray bytes = LogLines(300, QStringLiteral("\n"), false).toUtf8();
    const QString path = WriteTestFile(folder, "grow.log", bytes);
    FirstScreenOptions options;
    options.bytes = kScreen;
    const DocumentRead read = ReadFirstScreenFile(path, options);
    ASSERT_EQ(read.kind, LoadKind::Replaced) << read.error.toStdString();
    const std::shared_ptr<TextDocument> screen = read.document;
    const qint64 before = screen->TextLineCount();
    EXPECT_EQ(GrowFirstScreenFile(path, screen).kind, LoadKind::Unchanged);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(" and more\nan appended line\n");
    file.close();
    DocumentRead grown = GrowFirstScreenFile(path, screen);
    ASSERT_EQ(grown.kind, LoadKind::Appended) << grown.error.toStdString();
    ASSERT_TRUE(grown.growth);
    screen->CommitGrowth(*grown.growth);
    EXPECT_EQ(screen->TextLineCount(), before + 1);
    EXPECT_TRUE(screen->LineText(before - 1).endsWith(" and more"));
    EXPECT_EQ(screen->LineText(before), "an appended line");
}

// A compressed log's bytes are never shown as its text: its load unpacks it first.
TEST(FirstScreen, ACompressedLogGivesNoScreen) {
    QTemporaryDir folder;
    const QByteArray text = LogLines(300, QStringLiteral("\n"), false).toUtf8();
    for (const QByteArray& magic : {QByteArray("\x1f\x8b\x08", 3),
                                    QByteArray("\xfd"
                                               "7zXZ\x00",
                                               6),
                                    QByteArray("\x28\xb5\x2f\xfd", 4)}) {
        const QString path = WriteTestFile(folder, "packed.log", magic + text);
        const DocumentRead read = ReadFirstScreenFile(path, {});
        EXPECT_EQ(read.kind, LoadKind::Failed) << magic.toHex().toStdString();
        EXPECT_FALSE(read.document) << magic.toHex().toStdString();
    }
    // The same lines unpacked give one.
    EXPECT_EQ(ReadFirstScreenFile(WriteTestFile(folder, "plain.log", text), {}).kind, LoadKind::Replaced);
}

TEST(FirstScreen, AFileThatIsNotThereIsMissing) {
    QTemporaryDir folder;
    const DocumentRead read = ReadFirstScreenFile(folder.filePath("gone.log"), {});
    EXPECT_EQ(read.kind, LoadKind::Missing);
    EXPECT_FALSE(read.document);
}

}  // namespace

// A screen's edge that falls between the CR and the LF of a line break: the line starts after
// both, at either end, in bytes and in UTF-16 units.
TEST(FirstScreen, AnEdgeBetweenCrAndLfTakesTheWholeBreak) {
    struct Case {
        const char* name;
        const char* encoding;
        int width;
    };
    for (const Case& c : {Case{"utf8", "UTF-8", 1}, Case{"utf16le", "UTF-16LE", 2}, Case{"utf16be", "UTF-16BE", 2}}) {
        SCOPED_TRACE(c.name);
        QString text;
        for (int k = 0; k < 10; ++k) text += QStringLiteral("0123456789\r\n");
        const QByteArray bytes = Encoded(c.encoding, text);
        const MemorySource source(bytes);
        const auto encoding = c.width == 1                           ? DocumentEncoding::Utf8
                              : QByteArray(c.encoding) == "UTF-16LE" ? DocumentEncoding::Utf16LE
                                                                     : DocumentEncoding::Utf16BE;
        // The LF of the second line's break is at unit 23.
        const qint64 lf = 23 * c.width;
        const FirstScreenRange tail =
            FindFirstScreenRange(source, bytes.size(), encoding, FirstScreenEnd::Tail, bytes.size() - lf);
        EXPECT_EQ(tail.from, 24 * c.width);
        const FirstScreenRange head = FindFirstScreenRange(source, bytes.size(), encoding, FirstScreenEnd::Head, lf);
        EXPECT_EQ(head.from, 0);
        EXPECT_EQ(head.to, 24 * c.width);
    }
}
