/*
 * Tests how the window reads and writes its settings file. Each test writes a log or an INI text
 * into the fixture's folder, starts a TForm1 with Start, checks the window's state, then calls
 * Close and compares the bytes that ReadBack returns for SettingsPath. The written format uses
 * CRLF line ends and quoted string values, so the checks compare raw bytes rather than parsed
 * values.
 */
#include "WindowFixture.h"

#include <QAction>
#include <QStatusBar>

namespace {

// The exact bytes a first run writes with one watched file: every section and key in written
// order, with CRLF ends. Empty keys are written too, so there are ten History slots and twenty
// Rule slots. The test replaces %PATH% with the watched file's absolute path before comparing.
const QByteArray FromScratch =
    "[File]\r\n"
    "OpenDialogFilter=\r\n"
    "Editor=\"\"\r\n"
    "Interval=500\r\n"
    "History00=\"%PATH%\"\r\n"
    "History01=\"\"\r\nHistory02=\"\"\r\nHistory03=\"\"\r\nHistory04=\"\"\r\nHistory05=\"\"\r\n"
    "History06=\"\"\r\nHistory07=\"\"\r\nHistory08=\"\"\r\nHistory09=\"\"\r\n"
    "[Form]\r\n"
    "FormStyle=1\r\nWidth=600\r\nHeight=200\r\nTop=16\r\nLeft=20\r\n"
    "FileNameMyFormat=0\r\nScrollBar=3\r\nStatusBar=1\r\nCursorPositionLast=1\r\nDelDialog=1\r\n"
    "[Font]\r\n"
    "FontStyle=0\r\nFontColor=-16777208\r\nFontHeight=-12\r\n"
    "FontName=\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF\r\n"
    "FontSize=9\r\n"
    "[View]\r\n"
    "ChangeMarks=1\r\n"
    "Instant=1\r\nEncoding=auto\r\nAnsiColours=1\r\n"
    "LineNumbers=1\r\n"
    "TitleFileName=0\r\n"
    "FilterPaneHeight=160\r\n"
    "[Highlight]\r\n"
    "Enabled=1\r\n"
    "Rule00=\"regex,word,line||red|ERROR|FATAL|CRITICAL|エラー|致命的\"\r\n"
    "Rule01=\"regex,word,line||amber|WARNING|WARN|警告\"\r\n"
    "Rule02=\"regex,word,line|grey||DEBUG|TRACE\"\r\n"
    "Rule03=\"regex,word,line|||INFO\"\r\n"
    "Rule04=\r\nRule05=\r\nRule06=\r\nRule07=\r\nRule08=\r\nRule09=\r\nRule10=\r\nRule11=\r\n"
    "Rule12=\r\nRule13=\r\nRule14=\r\nRule15=\r\nRule16=\r\nRule17=\r\nRule18=\r\nRule19=\r\n"
    "[Filter]\r\nText=\"\"\r\nMatchCase=0\r\nRegex=0\r\nExclude=0\r\nMarksAndMatches=0\r\n";

}  // namespace

// With no settings file, the window must take the values that FromScratch lists. For example,
// Left=20 and Top=16 give pos (20,16), FontHeight=-12 gives a 12 pixel font, and Interval=500
// gives the timer period.
TEST_F(WindowTest, FirstRunHasTheDocumentedDefaultsAndWritesTheFileInOrder) {
    Write("a.log", "x\n");
    TForm1& f = Start({"a.log"});
    EXPECT_EQ(f.pos(), QPoint(20, 16));
    EXPECT_EQ(f.size(), QSize(600, 200));
    EXPECT_TRUE(f.StayOnTop());
    EXPECT_TRUE(f.mnuFormStyle->isChecked());
    EXPECT_TRUE(f.State().ShowStatusBar);
    EXPECT_FALSE(f.State().FileNameMyFormat);
    EXPECT_TRUE(f.mnuScrollBarBoth->isChecked());
    EXPECT_TRUE(f.State().CursorPositionLast);
    EXPECT_TRUE(f.State().DelDialog);
    EXPECT_EQ(f.Timer1->Interval(), 500u);
    EXPECT_EQ(f.Memo1->Font().pixelSize(), 12);
    Close();
    QByteArray expected = FromScratch;
    // Start got the relative name a.log, but the history holds the resolved path, so the expected
    // bytes take Path's absolute form.
    expected.replace("%PATH%", Path("a.log").toUtf8());
    EXPECT_EQ(ReadBack(SettingsPath()), expected);
}

TEST_F(WindowTest, IntegerValuesAreReadAsTheFileRulesSay) {
    struct Case {
        QByteArray value;
        quint32 interval;
    };
    // Hex in both the 0x and $ forms is accepted. Text that is no number leaves the default 500.
    // -1 reads as the unsigned 32-bit value 4294967295. Zero is kept and stops the timer, as the
    // Ticking check below requires.
    const Case cases[] = {{"0x1F4", 500}, {"$1F4", 500}, {"abc", 500}, {"1000", 1000}, {"-1", 4294967295u}, {"0", 0}};
    for (const Case& c : cases) {
        Write("kelmora.ini", "[File]\r\nInterval=" + c.value + "\r\n");
        TForm1& f = Start();
        EXPECT_EQ(f.Timer1->Interval(), c.interval) << c.value.constData();
        EXPECT_EQ(f.Timer1->Ticking(), c.interval != 0) << c.value.constData();
        Close();
        // The value is written back signed: 4294967295 through qint32 is -1, so Interval=-1
        // survives the round trip, while 0x1F4 comes back as 500.
        EXPECT_TRUE(ReadBack(SettingsPath()).contains("Interval=" + QByteArray::number(qint32(c.interval)) + "\r\n"));
    }
}

// Section and key names match regardless of case. FormStyle 2 still means stay on top but is
// written back as 1, under the key's own spelling. ScrollBar 7 shows no scroll bars yet is written
// unchanged. The comment, the unknown key and the foreign section keep their places.
TEST_F(WindowTest, OddValuesAreKeptOrNormalisedAsWritten) {
    Write("kelmora.ini",
          "; kept comment\r\n[form]\r\nformstyle=2\r\nScrollBar=7\r\nUnknown=stays\r\n[Other]\r\nx=1\r\n");
    TForm1& f = Start();
    EXPECT_TRUE(f.StayOnTop());
    EXPECT_FALSE(f.mnuScrollBarBoth->isChecked());
    EXPECT_TRUE(f.mnuScrollBarNone->isChecked());
    Close();
    const QByteArray written = ReadBack(SettingsPath());
    EXPECT_TRUE(written.startsWith("; kept comment\r\n[form]\r\nformstyle=1\r\nScrollBar=7\r\nUnknown=stays\r\n"));
    EXPECT_TRUE(written.contains("[Other]\r\nx=1\r\n"));
}

// Empty History slots are skipped on reading, so a.txt and b.txt move up to slots 0 and 1. Quotes
// are stripped when read and added when written. With no argument the first entry becomes the
// target file. Each menu item takes its slot number as access key, and unused items are hidden.
TEST_F(WindowTest, HistoryIsCompactedAndWrittenQuoted) {
    Write("kelmora.ini", "[File]\r\nHistory00=\r\nHistory01=/x/a.txt\r\nHistory02=\r\nHistory03=\"/x/b.txt\"\r\n");
    TForm1& f = Start();
    EXPECT_EQ(f.State().TargetFile, "/x/a.txt");
    EXPECT_EQ(f.State().History[0], "/x/a.txt");
    EXPECT_EQ(f.State().History[1], "/x/b.txt");
    EXPECT_EQ(f.mnuHistory[0]->text(), "/x/a.txt(&0)");
    EXPECT_EQ(f.mnuHistory[1]->text(), "/x/b.txt(&1)");
    EXPECT_FALSE(f.mnuHistory[2]->isVisible());
    Close();
    const QByteArray written = ReadBack(SettingsPath());
    EXPECT_TRUE(written.contains("History00=\"/x/a.txt\"\r\nHistory01=\"/x/b.txt\"\r\nHistory02=\"\"\r\n"));
    EXPECT_TRUE(written.contains("History09=\"\"\r\n"));
}

// The quotes written around the value must keep the blanks at both of its ends through a restart.
TEST_F(WindowTest, EditorWithBlanksAtItsEndsSurvivesARestart) {
    TForm1& f = Start();
    f.State().Editor = " /opt/my editor/run ";
    Close();
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("Editor=\" /opt/my editor/run \"\r\n"));
    EXPECT_EQ(Start().State().Editor, " /opt/my editor/run ");
}

// FontStyle 3 sets bold and italic. FontColor 255 reads as pure red. FontSize wins over
// FontHeight: 12 points at 96 dpi is 12*96/72 = 16 pixels, so the height written back is -16, not
// the -20 that was read.
TEST_F(WindowTest, FontSettingsRoundTripAndSizeWinsOverHeight) {
    Write("kelmora.ini",
          "[Font]\r\nFontStyle=3\r\nFontColor=255\r\nFontHeight=-20\r\nFontName=IPAGothic\r\nFontSize=12\r\n");
    TForm1& f = Start();
    const QFont font = f.Memo1->Font();
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_EQ(font.family(), "IPAGothic");
    EXPECT_EQ(font.pixelSize(), 16);  // 12 points at 96 dpi
    EXPECT_EQ(f.Memo1->TextColor(), QColor(255, 0, 0));
    Close();
    const QByteArray written = ReadBack(SettingsPath());
    EXPECT_TRUE(
        written.contains("FontStyle=3\r\nFontColor=255\r\nFontHeight=-16\r\nFontName=IPAGothic\r\nFontSize=12\r\n"));
}

// Each case must still give a usable window: at least 200 by 100, less than 2^16 pixels from the
// origin, and a font of 8 to 96 pixels. The inputs are 64 KiB of formula-made bytes including
// zeros, negative and extreme sizes, and a 5 MiB history entry. The written file must still hold a
// [Font] section.
TEST_F(WindowTest, BrokenSettingsStillOpenAUsableWindowOnScreen) {
    QByteArray junk(64 * 1024, '\0');
    for (int i = 0; i < junk.size(); ++i) junk[i] = char((i * 7919) % 251);
    const QByteArray cases[] = {
        junk,
        "[Form]\r\nWidth=-500\r\nHeight=0\r\nTop=-99999999\r\nLeft=2147483647\r\n[Font]\r\nFontSize=0\r\n",
        "[Form]\r\nWidth=100000\r\nHeight=100000\r\n[Font]\r\nFontSize=100000\r\nFontHeight=-2147483648\r\n",
        "[File]\r\nHistory00=" + QByteArray(5 * 1024 * 1024, 'x') + "\r\n",
    };
    for (const QByteArray& content : cases) {
        Write("kelmora.ini", content);
        TForm1& f = Start();
        EXPECT_GE(f.width(), 200);
        EXPECT_GE(f.height(), 100);
        EXPECT_LE(f.width(), 1 << 15);
        EXPECT_LT(std::abs(f.x()), 1 << 16);
        EXPECT_LT(std::abs(f.y()), 1 << 16);
        EXPECT_GE(f.Memo1->Font().pixelSize(), 8);
        EXPECT_LE(f.Memo1->Font().pixelSize(), 96);
        Close();
        EXPECT_TRUE(ReadBack(SettingsPath()).contains("[Font]\r\n"));
    }
}

TEST_F(WindowTest, ARefusedSaveIsReportedAndTheProgramStillEnds) {
    // Root ignores permission bits, so the settings folder is made a plain file instead.
    Write("blocked", "not a folder");
    const QString settings = Path("blocked/kelmora.ini");
    // The settings path runs through a plain file, so writing it fails. The window is built
    // directly and held in form, so the fixture's Start is bypassed.
    StartupArguments startup{{}, dir.path(), settings, dir.path() + u'/'};
    form = std::make_unique<TForm1>(startup, FakeDialogs());
    // Closing saves once and reports the failure as the path followed by a fixed message.
    // Destroying the form afterwards must not save or report again.
    form->close();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], settings + QString::fromUtf16(u" に書き込めません."));
    form.reset();
    EXPECT_EQ(errors.size(), 1);  // saved once only, at the close
}

// Two windows share one settings file. B's status-bar toggle and font choice are saved when B
// closes. A, closed later, saves its own interval change but must not overwrite B's options with
// its unchanged starting values. The history keeps both files ahead of the old entry.
TEST_F(WindowTest, TwoWindowsClosedInTurnKeepEachOthersFilesAndOptions) {
    Write("kelmora.ini", "[File]\r\nHistory00=\"/x/old.log\"\r\n");
    Write("a.log", "a\n");
    Write("b.log", "b\n");
    TForm1& a = Start({"a.log"});
    StartupArguments startup{{"b.log"}, dir.path(), SettingsPath(), dir.path() + u'/'};
    auto b = std::make_unique<TForm1>(startup, FakeDialogs());
    b->mnuStatusBar->trigger();
    // The file has no font yet: the one chosen in B is a change, A's font as it started is not.
    QFont font = b->Memo1->Font();
    font.setFamily(QStringLiteral("IPAGothic"));
    fontAnswer = FontChoice{font, QColor(255, 0, 0)};
    b->mnuFont->trigger();
    b->close();
    b.reset();
    // The next input box takes this answer, so the interval item sets 250.
    inputAnswers.push_back("250");
    a.mnuInterval->trigger();
    Close();
    const QByteArray written = ReadBack(SettingsPath());
    for (const QByteArray& line :
         {"History00=\"" + Path("a.log").toUtf8() + "\"\r\n", "History01=\"" + Path("b.log").toUtf8() + "\"\r\n",
          QByteArray("History02=\"/x/old.log\"\r\nHistory03=\"\"\r\n"), QByteArray("StatusBar=0\r\n"),
          QByteArray("Interval=250\r\n"), QByteArray("FontColor=255\r\n"), QByteArray("FontName=IPAGothic\r\n")}) {
        EXPECT_TRUE(written.contains(line)) << line.constData() << " in\n" << written.constData();
    }
}
