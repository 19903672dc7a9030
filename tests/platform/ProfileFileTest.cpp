/*
 * Tests ProfileFile, which parses INI-style bytes into a document, reads strings, integers and
 * booleans with a caller's default, writes values while keeping the text of untouched lines, and
 * loads and saves files. Table-driven suites give the read and write rules as before and after
 * bytes. Other tests cover the value length cap, seeded random input, huge input and disk
 * behaviour: the load size cap, saves that replace the file whole, refused or failing saves, and
 * removal of leftover temporary files.
 */
#include "PathCodec.h"
#include "ProfileFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <ctime>
#include <ostream>

// Lets gtest print QString values in failure messages as quoted UTF-8 text.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Default for string reads; no test stores this text, so getting it back means the key was not
// found.
const QString Missing = QStringLiteral("<default>");

// Returns the file's bytes, or a marker that matches no expected content when the file cannot be
// opened, so a missing file cannot pass as empty.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
    return f.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// One read row: name becomes the test name, file is the raw document, and section and key are
// UTF-8 text to look up.
struct ReadCase {
    const char* name;
    QByteArray file;
    const char* section;
    const char* key;
    QString expected;  // Missing: the caller's default comes back
};

// The NulKept row gives explicit lengths for its bytes and expected string because a plain
// char-pointer constructor would stop at the embedded NUL.
class ReadStringTest : public ::testing::TestWithParam<ReadCase> {};

// FromBytes parses in memory, so these cases never touch the disk.
TEST_P(ReadStringTest, ReturnsTheValueOrTheDefault) {
    const ReadCase& c = GetParam();
    const ProfileFile doc = ProfileFile::FromBytes(c.file);
    EXPECT_EQ(doc.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), Missing), c.expected);
}

// Rows cover the parse rules: blanks around names, values and headers are trimmed; one matching
// pair of outer quotes goes after trimming; section and key names match regardless of case,
// non-ASCII letters included; the first matching section and key win, and a later section of the
// same name is never read; CR, LF and CRLF all end a line; a leading UTF-8 byte-order mark is
// skipped; Cp932 input decodes, a two-byte character whose second byte is the backslash byte
// staying whole; NUL stays in the value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadStringTest,
    ::testing::Values(
        ReadCase{"Plain", "[File]\r\nEditor=vi\r\n", "File", "Editor", "vi"},
        ReadCase{"BlanksTrimmed", "[File]\r\nEditor= \t vi  x \t \r\n", "File", "Editor", "vi  x"},
        ReadCase{"KeyNameTrimmed", "[File]\r\n  Editor \t= vi\r\n", "File", "Editor", "vi"},
        ReadCase{"HeaderBlanksTrimmed", "  [ File ]  \r\nEditor=vi\r\n", "File", "Editor", "vi"},
        ReadCase{"DoubleQuotesRemoved", "[File]\r\nEditor=\" vi \"\r\n", "File", "Editor", " vi "},
        ReadCase{"SingleQuotesRemoved", "[File]\r\nEditor=' vi '\r\n", "File", "Editor", " vi "},
        ReadCase{"OnlyOnePairRemoved", "[File]\r\nEditor=\"\"vi\"\"\r\n", "File", "Editor", "\"vi\""},
        ReadCase{"EmptyQuotes", "[File]\r\nEditor=\"\"\r\n", "File", "Editor", ""},
        ReadCase{"MismatchedQuotesKept", "[File]\r\nEditor=\"vi'\r\n", "File", "Editor", "\"vi'"},
        ReadCase{"LoneQuoteKept", "[File]\r\nEditor=\"\r\n", "File", "Editor", "\""},
        ReadCase{"InnerQuotesKept", "[File]\r\nEditor=a\"b\"\r\n", "File", "Editor", "a\"b\""},
        ReadCase{"QuotesInsideBlanks", "[File]\r\nEditor=  \"a\"  \r\n", "File", "Editor", "a"},
        ReadCase{"ValueHoldsEquals", "[File]\r\nOpenDialogFilter=a=b=c\r\n", "File", "OpenDialogFilter", "a=b=c"},
        ReadCase{"EmptyValueIsNotDefault", "[File]\r\nEditor=\r\n", "File", "Editor", ""},
        ReadCase{"SectionCaseIgnored", "[file]\r\nEditor=vi\r\n", "FILE", "Editor", "vi"},
        ReadCase{"KeyCaseIgnored", "[File]\r\neDiToR=vi\r\n", "File", "EDITOR", "vi"},
        ReadCase{"NonAsciiCaseIgnored", "[Ärger]\r\nSchlüssel=1\r\n", "äRGER", "SCHLÜSSEL", "1"},
        ReadCase{"MissingSection", "[File]\r\nEditor=vi\r\n", "Form", "Editor", Missing},
        ReadCase{"MissingKey", "[File]\r\nEditor=vi\r\n", "File", "Interval", Missing},
        ReadCase{"EmptyDocument", "", "File", "Editor", Missing},
        ReadCase{"KeyOfAnotherSection", "[File]\r\nA=1\r\n[Form]\r\nB=2\r\n", "File", "B", Missing},
        ReadCase{"LinesBeforeAnySection", "Editor=vi\r\n[File]\r\n", "File", "Editor", Missing},
        ReadCase{"LineWithoutEqualsHoldsNothing", "[File]\r\nEditor\r\n", "File", "Editor", Missing},
        ReadCase{"CommentHoldsNothing", "[File]\r\n;Editor=vi\r\n", "File", ";Editor", Missing},
        ReadCase{"FirstKeyWins", "[File]\r\nEditor=a\r\nEDITOR=b\r\n", "File", "Editor", "a"},
        ReadCase{"FirstSectionWins", "[File]\r\nA=1\r\n[FILE]\r\nA=2\r\nB=3\r\n", "File", "A", "1"},
        ReadCase{"SecondSectionNotRead", "[File]\r\nA=1\r\n[FILE]\r\nB=3\r\n", "File", "B", Missing},
        ReadCase{"LfLines", "[File]\nA=1\nB=2\n", "File", "B", "2"},
        ReadCase{"CrLines", "[File]\rA=1\rB=2\r", "File", "B", "2"},
        ReadCase{"MixedLines", "[File]\r\nA=1\rB=2\nC=3", "File", "C", "3"},
        ReadCase{"CrLfIsOneBreak", "[File]\r\n\r\nA=1", "File", "A", "1"},
        ReadCase{"Utf8Bom", "\xEF\xBB\xBF[File]\r\nA=1\r\n", "File", "A", "1"},
        ReadCase{"Utf8Japanese", "[Font]\r\nFontName=ＭＳ Ｐゴシック\r\n", "Font", "FontName", "ＭＳ Ｐゴシック"},
        ReadCase{"Cp932Japanese", "[Font]\r\nFontName=\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e\r\n",
                 "Font", "FontName", "ＭＳ Ｐゴシック"},
        ReadCase{"Cp932TrailByteIsBackslash", "[File]\r\nHistory00=C:\\\x95\x5c\\a.txt\r\n", "File", "History00",
                 "C:\\表\\a.txt"},
        ReadCase{"NulKept", QByteArray("[File]\r\nA=x\0y\r\n", 15), "File", "A", QString::fromUtf16(u"x\0y", 3)}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

// The cut comes after quote removal: a quoted 2047-unit value comes back whole, while a quoted
// 2048-unit value loses the quotes and its last unit.
TEST(ProfileFileTest, ValueIsCutTo2047Characters) {
    struct Case {
        QString stored;
        QString expected;
    };
    const QString longest(2047, u'a');
    // One character held as two UTF-16 units, so 2046 plus 2 goes one over the limit, and the
    // whole pair is dropped.
    const QString pair = QString::fromUtf16(u"\U0001F600");
    const Case cases[] = {
        {longest, longest},
        {longest + QStringLiteral("bcd"), longest},
        {u'"' + longest + u'"', longest},
        {u'"' + longest + u'x' + u'"', longest},
        // A surrogate pair is never split: the cut falls before it.
        {QString(2046, u'a') + pair, QString(2046, u'a')},
    };
    for (const Case& c : cases) {
        const ProfileFile doc = ProfileFile::FromBytes("[S]\r\nK=" + c.stored.toUtf8() + "\r\n");
        EXPECT_EQ(doc.ReadString(QStringLiteral("S"), QStringLiteral("K"), Missing), c.expected);
    }
}

// ReadInteger takes decimal, 0x and $ hex (0x1F4 and $1F4 both give 500), quoted numbers and
// negatives, and gives the default 7 for text, an empty value or a missing key. ReadBool gives
// true for 2, false for 0, and the default for a non-number or a missing key.
TEST(ProfileFileTest, ReadsIntegersAndBooleans) {
    const ProfileFile doc = ProfileFile::FromBytes(
        "[File]\r\nA=0x1F4\r\nB=$1F4\r\nC=abc\r\nD=\"12\"\r\nE=-16777208\r\nF=\r\n"
        "[Form]\r\nFormStyle=2\r\nStatusBar=0\r\nDelDialog=x\r\n");
    struct IntCase {
        const char* key;
        int expected;
    };
    for (const IntCase& c : {IntCase{"A", 500}, IntCase{"B", 500}, IntCase{"C", 7}, IntCase{"D", 12},
                             IntCase{"E", -16777208}, IntCase{"F", 7}, IntCase{"Missing", 7}})
        EXPECT_EQ(doc.ReadInteger(QStringLiteral("File"), QString::fromUtf8(c.key), 7), c.expected) << c.key;

    const QString form = QStringLiteral("Form");
    EXPECT_TRUE(doc.ReadBool(form, QStringLiteral("FormStyle"), false));
    EXPECT_FALSE(doc.ReadBool(form, QStringLiteral("StatusBar"), true));
    EXPECT_TRUE(doc.ReadBool(form, QStringLiteral("DelDialog"), true));
    EXPECT_FALSE(doc.ReadBool(form, QStringLiteral("DelDialog"), false));
    EXPECT_TRUE(doc.ReadBool(form, QStringLiteral("Missing"), true));
    EXPECT_FALSE(doc.ReadBool(QStringLiteral("Nowhere"), QStringLiteral("Missing"), false));
}

// One write row: before is parsed, one WriteString is applied, and after is the exact ToBytes
// output.
struct WriteCase {
    const char* name;
    QByteArray before;
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

class WriteStringTest : public ::testing::TestWithParam<WriteCase> {};

// Comparing every byte catches any change to an untouched line, line break or spelling; the second
// check catches the live document and its saved text reading differently.
TEST_P(WriteStringTest, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    ProfileFile doc = ProfileFile::FromBytes(c.before);
    const QString section = QString::fromUtf8(c.section);
    const QString key = QString::fromUtf8(c.key);
    const QString value = QString::fromUtf8(c.value);
    doc.WriteString(section, key, value);
    EXPECT_EQ(doc.ToBytes(), c.after);
    // What the document reads after the write is what a fresh read of the saved bytes gives.
    EXPECT_EQ(doc.ReadString(section, key, Missing),
              ProfileFile::FromBytes(doc.ToBytes()).ReadString(section, key, Missing));
}

// Rows cover the write rules: an existing key changes on its own line, keeping its stored spelling
// but losing its blanks; a new key goes after the first matching section's last key, or right
// after a header with no keys, above trailing blanks and comments; a missing section is added at
// the end; keys before any header are ignored; every line, the last included, ends in CRLF; Cp932
// input is saved as UTF-8; a line break in a value becomes a blank; an empty key writes nothing;
// quotes in a value are kept as given.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteStringTest,
    ::testing::Values(
        WriteCase{"ReplacesInPlace", "[File]\r\nA=1\r\nInterval=500\r\nB=2\r\n", "File", "Interval", "1000",
                  "[File]\r\nA=1\r\nInterval=1000\r\nB=2\r\n"},
        WriteCase{"KeepsStoredSpelling", "[file]\r\n  interval = 500 \r\n", "FILE", "Interval", "7",
                  "[file]\r\ninterval=7\r\n"},
        WriteCase{"EmptyValue", "[File]\r\nEditor=vi\r\n", "File", "Editor", "", "[File]\r\nEditor=\r\n"},
        WriteCase{"NewEmptyValue", "[File]\r\n", "File", "Editor", "", "[File]\r\nEditor=\r\n"},
        WriteCase{"AppendsBeforeNextSection", "[File]\r\nA=1\r\n\r\n[Form]\r\nW=2\r\n", "File", "B", "3",
                  "[File]\r\nA=1\r\nB=3\r\n\r\n[Form]\r\nW=2\r\n"},
        WriteCase{"AppendsBeforeTrailingComment", "[File]\r\nA=1\r\n; the window\r\n[Form]\r\n", "File", "B", "3",
                  "[File]\r\nA=1\r\nB=3\r\n; the window\r\n[Form]\r\n"},
        WriteCase{"AppendsAfterHeaderWithoutKeys", "[File]\r\n; notes\r\n", "File", "B", "3",
                  "[File]\r\nB=3\r\n; notes\r\n"},
        WriteCase{"AppendsNewSectionAtEnd", "[File]\r\nA=1\r\n\r\n", "Font", "FontName", "IPAGothic",
                  "[File]\r\nA=1\r\n\r\n[Font]\r\nFontName=IPAGothic\r\n"},
        WriteCase{"CreatesFirstSection", "", "Font", "FontSize", "9", "[Font]\r\nFontSize=9\r\n"},
        WriteCase{"WritesFirstOfTwoSections", "[File]\r\nA=1\r\n[file]\r\nA=2\r\n", "FILE", "A", "3",
                  "[File]\r\nA=3\r\n[file]\r\nA=2\r\n"},
        WriteCase{"AppendsToFirstOfTwoSections", "[File]\r\nA=1\r\n[file]\r\nB=2\r\n", "File", "B", "3",
                  "[File]\r\nA=1\r\nB=3\r\n[file]\r\nB=2\r\n"},
        WriteCase{"WritesFirstOfTwoKeys", "[File]\r\nA=1\r\na=2\r\n", "File", "A", "3", "[File]\r\nA=3\r\na=2\r\n"},
        WriteCase{"LeavesKeysBeforeAnySection", "Editor=vi\r\n[File]\r\n", "File", "Editor", "ed",
                  "Editor=vi\r\n[File]\r\nEditor=ed\r\n"},
        WriteCase{"LfBecomesCrLf", "[File]\nA=1\n; c\n", "File", "A", "2", "[File]\r\nA=2\r\n; c\r\n"},
        WriteCase{"CrBecomesCrLf", "[File]\rA=1\r", "File", "B", "2", "[File]\r\nA=1\r\nB=2\r\n"},
        WriteCase{"LastLineGetsItsBreak", "[File]\r\nA=1", "File", "A", "2", "[File]\r\nA=2\r\n"},
        WriteCase{"Cp932SavedAsUtf8", "[File]\r\n; \x82\xa0\r\nA=1\r\n", "File", "A", "2", "[File]\r\n; あ\r\nA=2\r\n"},
        WriteCase{"LineBreakInValueBecomesBlank", "[File]\r\n", "File", "A", "x\ny", "[File]\r\nA=x y\r\n"},
        WriteCase{"EmptyKeyIgnored", "[File]\r\nA=1\r\n", "File", "", "2", "[File]\r\nA=1\r\n"},
        WriteCase{"QuotedValueWrittenAsGiven", "[File]\r\n", "File", "Editor", "\"\"", "[File]\r\nEditor=\"\"\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& p) { return std::string(p.param.name); });

// The expected bytes are the input with one value swapped, so leading blanks, stray text, quoted
// unknown keys, lines starting with #, a padded header and a doubled equals sign must all pass
// through untouched.
TEST(ProfileFileTest, LinesNoWriteTouchesKeepTheirText) {
    const QByteArray before =
        "  ; a comment with  blanks \t\r\n"
        "stray text\r\n"
        "[File]\r\n"
        "  Unknown = \"kept\"  \r\n"
        "\r\n"
        "# not a comment, not a key\r\n"
        "Interval=500\r\n"
        "\t\r\n"
        "[  Other  ]\r\n"
        "x==y\r\n";
    ProfileFile doc = ProfileFile::FromBytes(before);
    doc.WriteInteger(QStringLiteral("File"), QStringLiteral("Interval"), 1000);
    QByteArray expected = before;
    expected.replace("Interval=500", "Interval=1000");
    EXPECT_EQ(doc.ToBytes(), expected);
}

// A document built from nothing orders sections by their first write and keeps each key under its
// section in write order, even when writes alternate between sections. WriteBool stores 1 or 0,
// and quoted strings are stored with their quotes but read without them, so a stored pair of
// double quotes reads as empty.
TEST(ProfileFileTest, FreshFileHoldsSectionsAndKeysInWriteOrder) {
    ProfileFile doc;
    doc.WriteString(QStringLiteral("File"), QStringLiteral("OpenDialogFilter"), QString());
    doc.WriteBool(QStringLiteral("Form"), QStringLiteral("FormStyle"), true);
    doc.WriteString(QStringLiteral("File"), QStringLiteral("Editor"), QStringLiteral("\"\""));
    doc.WriteInteger(QStringLiteral("File"), QStringLiteral("Interval"), 500);
    doc.WriteInteger(QStringLiteral("Form"), QStringLiteral("Width"), 600);
    doc.WriteBool(QStringLiteral("Form"), QStringLiteral("StatusBar"), false);
    doc.WriteInteger(QStringLiteral("Font"), QStringLiteral("FontColor"), -16777208);
    doc.WriteString(QStringLiteral("File"), QStringLiteral("History00"), QStringLiteral("\"/tmp/a.txt\""));
    EXPECT_EQ(doc.ToBytes(), QByteArray("[File]\r\nOpenDialogFilter=\r\nEditor=\"\"\r\nInterval=500\r\n"
                                        "History00=\"/tmp/a.txt\"\r\n"
                                        "[Form]\r\nFormStyle=1\r\nWidth=600\r\nStatusBar=0\r\n"
                                        "[Font]\r\nFontColor=-16777208\r\n"));
    EXPECT_EQ(doc.ReadString(QStringLiteral("File"), QStringLiteral("History00"), Missing),
              QStringLiteral("/tmp/a.txt"));
    EXPECT_EQ(doc.ReadString(QStringLiteral("File"), QStringLiteral("Editor"), Missing), QString());
}

// After five rounds each key has one line holding the last value, 4, and the section added at the
// end appears once.
TEST(ProfileFileTest, RepeatedWritesKeepOneLine) {
    ProfileFile doc = ProfileFile::FromBytes("[File]\r\nA=1\r\n[Form]\r\n");
    for (int i = 0; i < 5; ++i) {
        doc.WriteInteger(QStringLiteral("File"), QStringLiteral("A"), i);
        doc.WriteInteger(QStringLiteral("File"), QStringLiteral("B"), i);
        doc.WriteInteger(QStringLiteral("Font"), QStringLiteral("C"), i);
    }
    EXPECT_EQ(doc.ToBytes(), QByteArray("[File]\r\nA=4\r\nB=4\r\n[Form]\r\n[Font]\r\nC=4\r\n"));
}

// The first save may change how the document begins, but its output must be a fixed point, so the
// leading sequence is neither lost nor added to on each later round.
TEST(ProfileFileTest, LeadingZeroWidthNoBreakSpaceSurvivesTheRoundTrip) {
    ProfileFile doc = ProfileFile::FromBytes(
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "a\r\n[S]\r\nK=1\r\n");
    const QByteArray once = doc.ToBytes();
    EXPECT_EQ(ProfileFile::FromBytes(once).ToBytes(), once);
}

// Each of 200 seeded inputs has 1 to 1999 bytes, about one in four fully random and the rest drawn
// from syntax characters, line breaks and mixed-encoding bytes. The saved output must be stable
// after one parse, and a write to the reparsed document must survive another save and parse.
TEST(ProfileFileTest, ArbitraryBytesParseAndRoundTrip) {
    QRandomGenerator random(20050314);
    const QByteArray alphabet("[]=;\"' \t\r\nabAB\x82\xa0\xe3\x81\x82\xff");
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(qsizetype(random.bounded(1, 2000)), '\0');
        for (char& b : bytes) {
            b = random.bounded(4) == 0 ? char(random.bounded(256)) : alphabet[random.bounded(int(alphabet.size()))];
        }
        ProfileFile doc = ProfileFile::FromBytes(bytes);
        doc.ReadString(QStringLiteral("a"), QStringLiteral("b"), Missing);
        const QByteArray once = doc.ToBytes();
        ProfileFile again = ProfileFile::FromBytes(once);
        ASSERT_EQ(again.ToBytes(), once) << "round " << round;
        again.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("v"));
        EXPECT_EQ(ProfileFile::FromBytes(again.ToBytes()).ReadString(QStringLiteral("a"), QStringLiteral("b"), Missing),
                  QStringLiteral("v"))
            << "round " << round;
    }
}

// A 5,000,000-character value is cut to MaxValueLength without hiding the key on the next line.
// Across 20,000 sections, reads and writes use lower-case names against upper-case headers, so
// each one also goes through case-insensitive lookup.
TEST(ProfileFileTest, CopesWithHugeLinesAndManySections) {
    const QByteArray hugeLine = "[S]\r\nK=" + QByteArray(5 * 1000 * 1000, 'x') + "\r\nL=1";
    ProfileFile huge = ProfileFile::FromBytes(hugeLine);
    EXPECT_EQ(huge.ReadString(QStringLiteral("S"), QStringLiteral("K"), Missing).size(), ProfileFile::MaxValueLength);
    EXPECT_EQ(huge.ReadInteger(QStringLiteral("S"), QStringLiteral("L"), 0), 1);

    QByteArray many;
    const int sections = 20000;
    for (int i = 0; i < sections; ++i)
        many += "[S" + QByteArray::number(i) + "]\r\nK=" + QByteArray::number(i) + "\r\n";
    ProfileFile doc = ProfileFile::FromBytes(many);
    for (int i = 0; i < sections; ++i) {
        const QString section = QStringLiteral("s%1").arg(i);
        ASSERT_EQ(doc.ReadInteger(section, QStringLiteral("K"), -1), i);
        doc.WriteInteger(section, QStringLiteral("New"), i);
    }
    const ProfileFile reread = ProfileFile::FromBytes(doc.ToBytes());
    EXPECT_EQ(reread.ReadInteger(QStringLiteral("S19999"), QStringLiteral("New"), -1), 19999);
}

// Gives each test a fresh temporary folder; Entries lists every name in it, hidden ones included,
// so a stray temporary file from a save shows up.
class ProfileFileDiskTest : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return dir_.filePath(name); }
    QStringList Entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QTemporaryDir dir_;
};

// A missing file, a folder, a FIFO with no writer, /dev/null and an empty path must each load as
// an empty document that saves to no bytes.
TEST_F(ProfileFileDiskTest, UnreadableSourcesGiveAnEmptyDocument) {
    ASSERT_EQ(::mkfifo(PathOf(QStringLiteral("fifo")).toUtf8().constData(), 0600), 0);
    // None of these may throw or block; each reads as a document without keys.
    for (const QString& path : {PathOf(QStringLiteral("missing.ini")), dir_.path(), PathOf(QStringLiteral("fifo")),
                                QStringLiteral("/dev/null"), QString()}) {
        const ProfileFile doc = ProfileFile::Load(path);
        EXPECT_EQ(doc.ReadString(QStringLiteral("File"), QStringLiteral("Editor"), Missing), Missing)
            << path.toStdString();
        EXPECT_TRUE(doc.ToBytes().isEmpty()) << path.toStdString();
    }
}

// The filler is MaxFileBytes minus the 10 bytes of the header and A line, minus 2 for its own
// CRLF, so the comment line ends exactly at the cap: A lies inside and is read, B lies past it and
// is not.
TEST_F(ProfileFileDiskTest, LoadStopsAtTheCap) {
    const QString path = PathOf(QStringLiteral("big.ini"));
    QByteArray bytes = "[S]\r\nA=1\r\n";
    bytes += QByteArray(ProfileFile::MaxFileBytes - bytes.size() - 2, ';') + "\r\n";
    bytes += "B=2\r\n";
    WriteBytes(path, bytes);
    const ProfileFile doc = ProfileFile::Load(path);
    EXPECT_EQ(doc.ReadInteger(QStringLiteral("S"), QStringLiteral("A"), 0), 1);
    EXPECT_EQ(doc.ReadInteger(QStringLiteral("S"), QStringLiteral("B"), 0), 0);
}

// One value changes, and the saved file is checked for CRLF line ends, the kept comment, the old
// permission bits, a new inode and a folder that holds nothing else.
TEST_F(ProfileFileDiskTest, SaveReplacesTheFileAndLeavesNothingElse) {
    const QString path = PathOf(QStringLiteral("kelmora.ini"));
    WriteBytes(path, "; mine\n[File]\nInterval=500\n");
    // Permission bits that differ from usual defaults, so the later check shows they were carried
    // over.
    ASSERT_EQ(::chmod(path.toUtf8().constData(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.toUtf8().constData(), &before), 0);

    ProfileFile doc = ProfileFile::Load(path);
    doc.WriteInteger(QStringLiteral("File"), QStringLiteral("Interval"), 1000);
    ASSERT_TRUE(doc.Save(path));

    EXPECT_EQ(ReadBytes(path), QByteArray("; mine\r\n[File]\r\nInterval=1000\r\n"));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("kelmora.ini")});
    struct stat after {};
    ASSERT_EQ(::stat(path.toUtf8().constData(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // A new inode: the old file was replaced whole, never rewritten in place.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(ProfileFile::Load(path).ReadInteger(QStringLiteral("file"), QStringLiteral("interval"), 0), 1000);
}

// A save through a symlink writes the target and leaves the link a link, and a save to a path with
// no file creates it; both write a fresh document, so the target's old content is replaced, not
// merged.
TEST_F(ProfileFileDiskTest, SaveCreatesAMissingFileAndFollowsALink) {
    const QString target = PathOf(QStringLiteral("real.ini"));
    const QString link = PathOf(QStringLiteral("link.ini"));
    WriteBytes(target, "[File]\r\n");
    ASSERT_EQ(::symlink("real.ini", link.toUtf8().constData()), 0);
    ProfileFile doc;
    doc.WriteInteger(QStringLiteral("File"), QStringLiteral("Interval"), 250);
    ASSERT_TRUE(doc.Save(link));
    ASSERT_TRUE(doc.Save(PathOf(QStringLiteral("new.ini"))));

    struct stat st {};
    ASSERT_EQ(::lstat(link.toUtf8().constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(target), QByteArray("[File]\r\nInterval=250\r\n"));
    EXPECT_EQ(ReadBytes(PathOf(QStringLiteral("new.ini"))), QByteArray("[File]\r\nInterval=250\r\n"));
}

// Saving under a plain file, under missing folders and onto a folder must each return false and
// leave the file, the folder and the listing as they were, with no temporary file left.
TEST_F(ProfileFileDiskTest, RefusedSaveReportsFailure) {
    const QString notAFolder = PathOf(QStringLiteral("plain"));
    WriteBytes(notAFolder, "x");
    const QString folderIsDirectory = PathOf(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folderIsDirectory));
    for (const QString& path : {notAFolder + QStringLiteral("/kelmora.ini"),
                                PathOf(QStringLiteral("no/such/kelmora.ini")), folderIsDirectory}) {
        EXPECT_FALSE(ProfileFile().Save(path)) << path.toStdString();
    }
    EXPECT_EQ(ReadBytes(notAFolder), QByteArray("x"));
    EXPECT_TRUE(QDir(folderIsDirectory).exists());
    EXPECT_EQ(Entries(), (QStringList{QStringLiteral("folder"), QStringLiteral("plain")}));
}

// A 1024-byte file size limit makes the write of the 4096-character value fail part way; Save must
// return false, and the old file must keep its bytes with nothing left beside it. SIGXFSZ is
// ignored first, because passing the limit would otherwise end the test process, and both are put
// back straight after the save.
TEST_F(ProfileFileDiskTest, SaveThatFailsMidWriteLeavesTheOldFileWhole) {
    const QString path = PathOf(QStringLiteral("kelmora.ini"));
    const QByteArray old = "[File]\r\nInterval=500\r\n";
    WriteBytes(path, old);
    ProfileFile doc = ProfileFile::Load(path);
    doc.WriteString(QStringLiteral("File"), QStringLiteral("OpenDialogFilter"), QString(4096, u'x'));

    // A file size limit below the new content makes the write itself fail part way.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = doc.Save(path);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("kelmora.ini")});
}

// Only regular files named as the settings file, a dot, one to eight lower-case hex digits and a
// tilde go, and only when changed an hour ago and not locked. Recent or locked files, nine-digit,
// upper-case or empty suffixes, names missing the dot or tilde, other base names, folders,
// symlinks and files in a subfolder all stay.
TEST_F(ProfileFileDiskTest, SaveRemovesOnlyTheTemporaryFilesKilledSavesLeft) {
    enum Kind { File, Folder, Link, OtherFolder };
    struct Case {
        const char* name;
        Kind kind;
        bool old;     // last written an hour ago, else now
        bool locked;  // held as a save in progress holds its file
        bool removed;
    };
    const Case cases[] = {
        {"kelmora.ini.1a2b3c4d~", File, true, false, true},   {"kelmora.ini.0~", File, true, false, true},
        {"kelmora.ini.5e6f~", File, false, false, false},  // a save that may not have locked it yet
        {"kelmora.ini.7a8b~", File, true, true, false},    // a save in progress, however slow
        {"kelmora.ini.123456789~", File, true, false, false}, {"kelmora.ini.12AB~", File, true, false, false},
        {"kelmora.ini.~", File, true, false, false},          {"kelmora.ini.12ab", File, true, false, false},
        {"kelmora.ini12ab~", File, true, false, false},       {"other.ini.12ab~", File, true, false, false},
        {"kelmora.ini.9c~", Folder, true, false, false},      {"kelmora.ini.9d~", Link, true, false, false},
        {"kelmora.ini.9e~", OtherFolder, true, false, false},
    };
    const QString path = PathOf(QStringLiteral("kelmora.ini"));
    WriteBytes(path, "[File]\r\n");
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
    WriteBytes(PathOf(QStringLiteral("target")), "mine");
    // Descriptors holding flock locks, kept open until after the save.
    std::vector<int> locks;
    const std::time_t anHourAgo = std::time(nullptr) - 3600;
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QString at = c.kind == OtherFolder ? PathOf(QStringLiteral("sub/") + name) : PathOf(name);
        const QByteArray bytes = QFile::encodeName(at);
        if (c.kind == Folder) {
            ASSERT_TRUE(QDir().mkdir(at));
        } else if (c.kind == Link) {
            // The link's target is checked afterwards to show that removing or judging the link
            // never reached the file it points at.
            ASSERT_EQ(::symlink("target", bytes.constData()), 0);
        } else {
            WriteBytes(at, "[File]\r\nHalf a save");
        }
        if (c.locked) {
            const int fd = ::open(bytes.constData(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            locks.push_back(fd);
        }
        if (c.old) {
            const timespec times[2] = {{anHourAgo, 0}, {anHourAgo, 0}};
            // AT_SYMLINK_NOFOLLOW back-dates the link itself, not its target.
            ASSERT_EQ(::utimensat(AT_FDCWD, bytes.constData(), times, AT_SYMLINK_NOFOLLOW), 0) << c.name;
        }
    }

    ProfileFile doc = ProfileFile::Load(path);
    doc.WriteInteger(QStringLiteral("File"), QStringLiteral("Interval"), 250);
    ASSERT_TRUE(doc.Save(path));
    for (const int fd : locks) ::close(fd);

    const QStringList left = Entries();
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const bool there =
            c.kind == OtherFolder ? QFile::exists(PathOf(QStringLiteral("sub/") + name)) : left.contains(name);
        EXPECT_EQ(there, !c.removed) << c.name;
    }
    EXPECT_EQ(ReadBytes(PathOf(QStringLiteral("target"))), QByteArray("mine"));
    EXPECT_EQ(ReadBytes(path), QByteArray("[File]\r\nInterval=250\r\n"));
    // The save's own temporary file is gone as well: beside the cases kept, only the file, the
    // link's target and the other folder.
    qsizetype kept = 3;
    // The three fixed entries are the settings file, target and sub; OtherFolder cases sit inside
    // sub and add nothing to the main listing.
    for (const Case& c : cases) kept += c.kind != OtherFolder && !c.removed ? 1 : 0;
    EXPECT_EQ(left.size(), kept) << left.join(u' ').toStdString();
}

}  // namespace

// Bytes that are not UTF-8 in a value must reach the file as the same raw bytes and read back as
// the same QString. This file starts with a UTF-8 byte-order mark, while a document holding only
// ASCII does not.
TEST(ProfileFileEscapes, PathsThatAreNotUtf8SurviveASaveAndALoad) {
    const QString odd = PathFromBytes("/tmp/caf\xE9 \x93\xFA.log");
    ProfileFile ini;
    ini.WriteString("File", "History00", odd);
    ini.WriteString("Font", "FontName", QString::fromUtf16(u"ＭＳ Ｐゴシック"));
    const QByteArray bytes = ini.ToBytes();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("/tmp/caf\xE9 \x93\xFA.log"));
    const ProfileFile back = ProfileFile::FromBytes(bytes);
    EXPECT_EQ(back.ReadString("File", "History00", {}), odd);
    EXPECT_EQ(back.ReadString("Font", "FontName", {}), QString::fromUtf16(u"ＭＳ Ｐゴシック"));

    ProfileFile plain;
    plain.WriteString("File", "History00", "/tmp/plain.log");
    EXPECT_FALSE(plain.ToBytes().startsWith("\xEF\xBB\xBF"));
}
