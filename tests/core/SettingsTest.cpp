/*
 * Tests how Settings move through a profile file. ProfileFile::FromBytes parses CRLF text with
 * bracketed sections, ReadSettings turns it into a Settings value, and WriteSettings followed by
 * ToBytes writes it back. Read tests give files as literal text, write tests look for exact byte
 * runs, and round trips check that each key survives. MergeSettings takes the settings read at
 * start, this run's settings, the file as it is now, and the files this run opened, so windows
 * that save in turn keep each other's changes. The two-window tests replay that sequence.
 */
#include "ProfileFile.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Lets each case give its file as literal text, with sections and keys separated by CRLF as
// written files have them.
ProfileFile Profile(const char* text) {
    return ProfileFile::FromBytes(QByteArray(text));
}

// Each case reads one file and checks only the fields it names. Interval=0x10 gives 16 and
// Width=$20 gives 32, so both prefixes mean hexadecimal. Interval=soon keeps 500. ScrollBar=2 maps
// to Vertical, while 7 is stored as is, not clamped. FontSize=big leaves the size testing false.
// History00 and History02 fill slots 0 and 2, and slot 1 stays empty rather than closing up.
TEST(Settings, KeyRulesReadAsTheFileMeansThem) {
    struct Case {
        const char* name;
        const char* file;
        std::function<bool(const Settings&)> holds;
    };
    const Case cases[] = {
        {"an empty file gives the defaults", "",
         [](const Settings& s) {
             return s.formStyle && s.interval == 500 && s.width == 600 && s.height == 200 && s.top == 16 &&
                    s.left == 20 && !s.fileNameMyFormat && s.scrollBar == ScrollBarMode::Both && s.statusBar &&
                    s.cursorPositionLast && s.delDialog && s.editor.isEmpty() && s.openDialogFilter.isEmpty() &&
                    !s.fontStyle && !s.fontColor && !s.fontHeight && !s.fontName && !s.fontSize && s.instant &&
                    s.encoding == QStringLiteral("auto") && s.ansiColours && s.lineNumbers;
         }},
        {"line numbers off", "[View]\r\nLineNumbers=0\r\n", [](const Settings& s) { return !s.lineNumbers; }},
        {"view keys", "[View]\r\nInstant=0\r\nEncoding=EUC-JP\r\n",
         [](const Settings& s) { return !s.instant && s.encoding == QStringLiteral("EUC-JP"); }},
        {"escape sequences shown raw", "[View]\r\nAnsiColours=0\r\n",
         [](const Settings& s) { return !s.ansiColours && s.instant; }},
        {"any non-zero boolean is true", "[Form]\r\nFileNameMyFormat=7\r\nStatusBar=0\r\n",
         [](const Settings& s) { return s.fileNameMyFormat && !s.statusBar; }},
        {"hexadecimal integers", "[File]\r\nInterval=0x10\r\n[Form]\r\nWidth=$20\r\n",
         [](const Settings& s) { return s.interval == 16 && s.width == 32; }},
        {"an unreadable integer keeps its default", "[File]\r\nInterval=soon\r\n",
         [](const Settings& s) { return s.interval == 500; }},
        {"scroll-bar numbers", "[Form]\r\nScrollBar=2\r\n",
         [](const Settings& s) { return s.scrollBar == ScrollBarMode::Vertical; }},
        {"a scroll-bar number outside the four keeps its value", "[Form]\r\nScrollBar=7\r\n",
         [](const Settings& s) { return int(s.scrollBar) == 7; }},
        {"font keys present",
         "[Font]\r\nFontStyle=3\r\nFontColor=255\r\nFontHeight=-16\r\nFontName=IPAGothic\r\nFontSize=12\r\n",
         [](const Settings& s) {
             return s.fontStyle == 3 && s.fontColor == 255 && s.fontHeight == -16 &&
                    s.fontName == QStringLiteral("IPAGothic") && s.fontSize == 12;
         }},
        {"an unreadable font key is left to the window", "[Font]\r\nFontSize=big\r\n",
         [](const Settings& s) { return !s.fontSize; }},
        {"key and section names ignore case", "[form]\r\nwidth=640\r\n",
         [](const Settings& s) { return s.width == 640; }},
        {"recent files by number, gaps kept", "[File]\r\nHistory00=/a.log\r\nHistory02=/c.log\r\n",
         [](const Settings& s) {
             return s.history[0] == QStringLiteral("/a.log") && s.history[1].isEmpty() &&
                    s.history[2] == QStringLiteral("/c.log");
         }},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.holds(ReadSettings(Profile(c.file)))) << c.name;
}

// Each written value differs from its default, such as Interval 250 against 500 and Width 640
// against 600, so a key the writer dropped would read back as the default and fail. The editor
// path and the recent file both contain a blank, which the quoting must carry through.
TEST(Settings, WrittenSettingsReadBackTheSame) {
    Settings written;
    written.openDialogFilter = QStringLiteral("*.log;*.txt");
    written.formStyle = false;
    written.editor = QStringLiteral("/usr/bin/my editor");
    written.interval = 250;
    written.width = 640;
    written.scrollBar = ScrollBarMode::None;
    written.delDialog = false;
    written.fontName = QStringLiteral("IPAGothic");
    written.fontSize = 11;
    written.history[0] = QStringLiteral("/tmp/a b.log");
    written.changeMarks = false;
    written.ansiColours = false;
    ProfileFile profile;
    WriteSettings(profile, written);
    const Settings read = ReadSettings(ProfileFile::FromBytes(profile.ToBytes()));
    EXPECT_EQ(read.openDialogFilter, written.openDialogFilter);
    EXPECT_EQ(read.formStyle, written.formStyle);
    EXPECT_EQ(read.editor, written.editor);
    EXPECT_EQ(read.interval, written.interval);
    EXPECT_EQ(read.width, written.width);
    EXPECT_EQ(read.scrollBar, written.scrollBar);
    EXPECT_EQ(read.delDialog, written.delDialog);
    EXPECT_EQ(read.fontName, written.fontName);
    EXPECT_EQ(read.fontSize, written.fontSize);
    // fontStyle was never set, so it must still read back testing false; the round trip must not
    // invent a font value.
    EXPECT_FALSE(read.fontStyle);
    EXPECT_EQ(read.history[0], written.history[0]);
    EXPECT_EQ(read.changeMarks, written.changeMarks);
    EXPECT_EQ(read.ansiColours, written.ansiColours);
}

TEST(Settings, TheLastFilterAndThePaneHeightReadBackTheSame) {
    // A first run has nothing to filter and no pane.
    const Settings first = ReadSettings(Profile(""));
    EXPECT_TRUE(first.filterText.isEmpty());
    EXPECT_FALSE(first.filterMatchCase || first.filterRegex || first.filterExclude || first.filterMarksAndMatches);
    Settings written;
    // Leading and trailing blanks and embedded quotes check that the filter text is neither
    // trimmed nor stripped of quotes when read.
    written.filterText = QStringLiteral(" ERROR \"x\" ");
    written.filterMatchCase = true;
    written.filterRegex = true;
    written.filterExclude = true;
    written.filterMarksAndMatches = true;
    written.filterPaneHeight = 321;
    ProfileFile profile;
    WriteSettings(profile, written);
    const QByteArray bytes = profile.ToBytes();
    // These byte checks pin the section name, the key names, and that Exclude is written directly
    // before MarksAndMatches.
    EXPECT_TRUE(bytes.contains("[Filter]\r\nText=")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("FilterPaneHeight=321\r\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("Exclude=1\r\nMarksAndMatches=1\r\n")) << bytes.constData();
    const Settings read = ReadSettings(ProfileFile::FromBytes(bytes));
    EXPECT_EQ(read.filterText, written.filterText);
    EXPECT_TRUE(read.filterMatchCase && read.filterRegex && read.filterExclude && read.filterMarksAndMatches);
    EXPECT_EQ(read.filterPaneHeight, 321);
}

// ChangeMarks is read from [View] only. The same key under [Font] is ignored and the default true
// holds. When written, the [View] key comes after the [Font] section.
TEST(Settings, ChangeMarksLiveInTheirOwnSectionAfterTheFont) {
    struct Case {
        QByteArray file;
        bool changeMarks;
    };
    const Case cases[] = {{"", true},
                          {"[View]\r\nChangeMarks=0\r\n", false},
                          {"[View]\r\nChangeMarks=1\r\n", true},
                          {"[Font]\r\nChangeMarks=0\r\n", true}};
    for (const Case& c : cases) EXPECT_EQ(ReadSettings(ProfileFile::FromBytes(c.file)).changeMarks, c.changeMarks);
    ProfileFile profile;
    WriteSettings(profile, Settings{});
    const QByteArray bytes = profile.ToBytes();
    EXPECT_LT(bytes.indexOf("[Font]"), bytes.indexOf("[View]\r\nChangeMarks=1\r\n"));
}

// Editor and History values are written inside quotes, and an empty History00 is written as two
// quote characters, so its slot is still present. The file begins with [File] and a bare, empty
// OpenDialogFilter.
TEST(Settings, TheEditorAndTheRecentFilesAreWrittenQuoted) {
    Settings settings;
    settings.editor = QStringLiteral("/usr/bin/vi");
    settings.history[1] = QStringLiteral("/tmp/x.log");
    ProfileFile profile;
    WriteSettings(profile, settings);
    const QByteArray bytes = profile.ToBytes();
    EXPECT_TRUE(bytes.contains("Editor=\"/usr/bin/vi\"\r\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("History00=\"\"\r\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("History01=\"/tmp/x.log\"\r\n")) << bytes.constData();
    EXPECT_TRUE(bytes.startsWith("[File]\r\nOpenDialogFilter=\r\n")) << bytes.constData();
}

// Pins the whole [View] block. It follows FontName directly, lists its keys in this order with the
// defaults LineNumbers=1, TitleFileName=0 and FilterPaneHeight=160, and is followed at once by
// [Highlight].
TEST(Settings, TheViewSectionComesAfterTheFontKeys) {
    Settings settings;
    settings.fontName = QStringLiteral("IPAGothic");
    settings.instant = false;
    settings.encoding = QStringLiteral("ISO-2022-JP");
    settings.ansiColours = false;
    ProfileFile profile;
    WriteSettings(profile, settings);
    const QByteArray bytes = profile.ToBytes();
    EXPECT_TRUE(bytes.contains(
        "FontName=IPAGothic\r\n[View]\r\nChangeMarks=1\r\nInstant=0\r\nEncoding=ISO-2022-JP\r\nAnsiColours=0\r\n"
        "LineNumbers=1\r\nTitleFileName=0\r\nFilterPaneHeight=160\r\n"
        "[Highlight]\r\n"))
        << bytes.constData();
}

// Serialises settings to bytes so the merge tests compare two Settings across every written key at
// once.
QByteArray Written(const Settings& settings) {
    ProfileFile profile;
    WriteSettings(profile, settings);
    return profile.ToBytes();
}

// A run's settings as a window holds them after reading a file: every font key known.
Settings Held() {
    // Every font key gets a value, so the merge sees them all as present. The two recent files let
    // the Bookmarks case mark /old/1.log, since only files on the list have their marks written.
    Settings s;
    s.fontStyle = 0;
    s.fontColor = -16777208;
    s.fontHeight = -12;
    s.fontName = QStringLiteral("IPAGothic");
    s.fontSize = 9;
    s.history[0] = QStringLiteral("/old/0.log");
    s.history[1] = QStringLiteral("/old/1.log");
    return s;
}

// For each key, this run and the other window set values that differ from the start and, where the
// key allows, from each other. MergeSettings gets the settings at start, this run's, the file's
// now, and the files this run opened (empty here). Boolean cases set one value for both sides,
// since a flag has only two.
TEST(MergeSettings, AKeyThisRunLeftAloneKeepsWhatAnotherWindowSaved) {
    // Each case gives a key a value of this run's (mine) and one of the other window's.
    struct Case {
        const char* name;
        std::function<void(Settings&, bool mine)> set;
    };
    HighlightRule rule;
    rule.pattern = QStringLiteral("mine");
    const Case cases[] = {
        {"OpenDialogFilter", [](Settings& s, bool m) { s.openDialogFilter = m ? "*.log" : "*.txt"; }},
        {"FormStyle", [](Settings& s, bool) { s.formStyle = false; }},
        {"Editor", [](Settings& s, bool m) { s.editor = m ? "/usr/bin/vi" : "/usr/bin/nano"; }},
        {"Interval", [](Settings& s, bool m) { s.interval = m ? 100 : 2000; }},
        {"Width", [](Settings& s, bool m) { s.width = m ? 700 : 800; }},
        {"Height", [](Settings& s, bool m) { s.height = m ? 300 : 400; }},
        {"Top", [](Settings& s, bool m) { s.top = m ? 1 : 2; }},
        {"Left", [](Settings& s, bool m) { s.left = m ? 3 : 4; }},
        {"FileNameMyFormat", [](Settings& s, bool) { s.fileNameMyFormat = true; }},
        {"ScrollBar", [](Settings& s, bool m) { s.scrollBar = m ? ScrollBarMode::None : ScrollBarMode::Vertical; }},
        {"StatusBar", [](Settings& s, bool) { s.statusBar = false; }},
        {"CursorPositionLast", [](Settings& s, bool) { s.cursorPositionLast = false; }},
        {"DelDialog", [](Settings& s, bool) { s.delDialog = false; }},
        {"FontStyle", [](Settings& s, bool m) { s.fontStyle = m ? 1 : 2; }},
        {"FontColor", [](Settings& s, bool m) { s.fontColor = m ? 255 : 65280; }},
        {"FontHeight", [](Settings& s, bool m) { s.fontHeight = m ? -14 : -16; }},
        {"FontName", [](Settings& s, bool m) { s.fontName = m ? "Noto Sans Mono" : "DejaVu Sans"; }},
        {"FontSize", [](Settings& s, bool m) { s.fontSize = m ? 11 : 12; }},
        {"ChangeMarks", [](Settings& s, bool) { s.changeMarks = false; }},
        {"Enabled", [](Settings& s, bool) { s.highlightEnabled = false; }},
        {"Rules",
         [rule](Settings& s, bool m) { s.highlightRules = m ? std::vector{rule} : std::vector<HighlightRule>{}; }},
        {"Instant", [](Settings& s, bool) { s.instant = false; }},
        {"Encoding", [](Settings& s, bool m) { s.encoding = m ? "EUC-JP" : "Shift_JIS"; }},
        {"AnsiColours", [](Settings& s, bool) { s.ansiColours = false; }},
        {"LineNumbers", [](Settings& s, bool) { s.lineNumbers = false; }},
        {"TitleFileName", [](Settings& s, bool) { s.titleFileName = true; }},
        {"Bookmarks", [](Settings& s, bool m) { s.bookmarks["/old/1.log"] = {m ? 3 : 4}; }},
        {"Filter Text", [](Settings& s, bool m) { s.filterText = m ? "ERROR" : "WARN"; }},
        {"Filter MatchCase", [](Settings& s, bool) { s.filterMatchCase = true; }},
        {"Filter Regex", [](Settings& s, bool) { s.filterRegex = true; }},
        {"Filter Exclude", [](Settings& s, bool) { s.filterExclude = true; }},
        {"Filter MarksAndMatches", [](Settings& s, bool) { s.filterMarksAndMatches = true; }},
        {"FilterPaneHeight", [](Settings& s, bool m) { s.filterPaneHeight = m ? 90 : 240; }},
    };
    const Settings atStart = Held();
    for (const Case& c : cases) {
        Settings theirs = atStart;
        c.set(theirs, false);
        Settings mine = atStart;
        c.set(mine, true);
        // These assertions make sure each change reaches the written bytes; without them the merge
        // checks below could pass without testing the key.
        ASSERT_NE(Written(theirs), Written(atStart)) << c.name;
        ASSERT_NE(Written(mine), Written(atStart)) << c.name;
        // Left alone here: the other window's value stays.
        EXPECT_EQ(Written(MergeSettings(atStart, atStart, theirs, {})), Written(theirs)) << c.name;
        // Changed here only.
        EXPECT_EQ(Written(MergeSettings(atStart, mine, atStart, {})), Written(mine)) << c.name;
        // Changed by both (to two values, where the key has more than two): this run, saving
        // last, has the last word.
        EXPECT_EQ(Written(MergeSettings(atStart, mine, theirs, {})), Written(mine)) << c.name;
    }
}

// Settings{} is read as a file with no font keys. This run changed nothing, yet the merge writes
// its font values, so a key absent from the file is filled from this run rather than left out.
TEST(MergeSettings, AFontKeyTheFileLacksIsWrittenFromThisRun) {
    // A first run reads no font keys; its save writes them all, as a file written from scratch.
    const Settings mine = Held();
    EXPECT_EQ(Written(MergeSettings(mine, mine, Settings{}, {})), Written(mine));
}

TEST(MergeSettings, TwoWindowsClosedInTurnKeepBothRecentFilesAndBothOptions) {
    // Both windows read the same file; B opens b.log and hides the status bar, then closes; A
    // opens a.log, changes the interval, and closes last.
    ProfileFile file;
    WriteSettings(file, Held());
    const QByteArray original = file.ToBytes();
    // Replays one window. It reads start settings from the original bytes, builds a History from
    // them with the opened file added, applies a change, then saves by reading the file again,
    // merging and writing it back.
    const auto run = [&](const QString& opened, const std::function<void(Settings&)>& change) {
        const Settings atStart = ReadSettings(ProfileFile::FromBytes(original));
        History list;
        list.LoadCompacted(atStart.history);
        list.Update(opened);
        Settings now = atStart;
        change(now);
        for (int k = 0; k < History::Size; ++k) now.history[k] = list[k];
        // As the window saves: the file read again, merged, written.
        ProfileFile current = ProfileFile::FromBytes(file.ToBytes());
        // ReadSettings(current) holds the earlier window's save, and list.Opened() tells the merge
        // which recent files this run added.
        WriteSettings(current, MergeSettings(atStart, now, ReadSettings(current), list.Opened()));
        file = ProfileFile::FromBytes(current.ToBytes());
    };
    run(QStringLiteral("/b.log"), [](Settings& s) { s.statusBar = false; });
    run(QStringLiteral("/a.log"), [](Settings& s) { s.interval = 100; });
    // Trace: B saves /b.log at the front. A's own list has /a.log at the front and no /b.log, yet
    // the saved list is /a.log, /b.log, /old/0.log, /old/1.log. A's opened file goes first and B's
    // stays right behind it, and each window's option change survives.
    const Settings saved = ReadSettings(file);
    EXPECT_FALSE(saved.statusBar);
    EXPECT_EQ(saved.interval, 100);
    const std::array<QString, History::Size> expected{"/a.log", "/b.log", "/old/0.log", "/old/1.log"};
    EXPECT_EQ(saved.history, expected);
}

// Marks go to [Bookmarks] as FileNN keys matching the recent-file slot, each a quoted path, a bar,
// and comma-separated marks. Marks are held from 0 and written from 1, so 0, 11 and 39 become
// 1,12,40. The first path itself contains a bar and a blank, so the reader must not split at its
// first bar.
TEST(Settings, BookmarksOfTheRecentFilesAreKeptOneKeyAFile) {
    Settings written;
    written.history[0] = QStringLiteral("/var/log/a|b c.log");
    written.history[1] = QStringLiteral("/tmp/plain.log");
    written.history[2] = QStringLiteral("/tmp/unmarked.log");
    written.bookmarks[written.history[0]] = {0, 11, 39};
    written.bookmarks[written.history[1]] = {4};
    // Not in the list: not kept.
    written.bookmarks[QStringLiteral("/tmp/gone.log")] = {1};
    ProfileFile profile;
    WriteSettings(profile, written);
    const QByteArray bytes = profile.ToBytes();
    EXPECT_TRUE(
        bytes.contains("[Bookmarks]\r\nFile00=\"/var/log/a|b c.log|1,12,40\"\r\nFile01=\"/tmp/plain.log|5\"\r\n"))
        << bytes.constData();
    EXPECT_FALSE(bytes.contains("gone")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("File02")) << bytes.constData();
    const Settings read = ReadSettings(ProfileFile::FromBytes(bytes));
    FileBookmarks expected = written.bookmarks;
    expected.erase(QStringLiteral("/tmp/gone.log"));
    EXPECT_EQ(read.bookmarks, expected);

    // A file that left the list loses its marks: its key is emptied, not left behind.
    Settings later = read;
    // Slot 0 now holds an unmarked file, so only /tmp/plain.log keeps its marks, which gives one
    // entry when read back.
    later.history[0] = QStringLiteral("/tmp/other.log");
    WriteSettings(profile, later);
    const QByteArray rewritten = profile.ToBytes();
    EXPECT_TRUE(rewritten.contains("File00=\r\n")) << rewritten.constData();
    EXPECT_EQ(ReadSettings(ProfileFile::FromBytes(rewritten)).bookmarks.size(), 1u);

    // Hand-edited values: numbers that are no line numbers are passed over, a value without a
    // path or without a mark holds nothing, and marks of files off the list are not read.
    const Settings edited =
        ReadSettings(Profile("[File]\r\nHistory00=\"/a.log\"\r\nHistory01=\"/b.log\"\r\n[Bookmarks]\r\n"
                             "File00=\"/a.log|3,x,0,-2,3, 7\"\r\nFile01=/b.log|\r\nFile02=|4\r\nFile03=/c.log|5\r\n"));
    // Trace of File00: 3 becomes 2; x is skipped; 0 and -2 are skipped; the second 3 is dropped as
    // a duplicate; and ' 7' with its blank becomes 6. That gives {2, 6}, and File01 to File03 add
    // nothing. Unquoted values are read too.
    EXPECT_EQ(edited.bookmarks, (FileBookmarks{{QStringLiteral("/a.log"), {2, 6}}}));
}

// 2000 marks at 0, 1000, 2000 and so on are more than one value holds. The list read back must be
// longer than 100 and shorter than 2000 and must equal the first marks in order, so the writer
// cuts from the end.
TEST(Settings, AFileWithMoreMarksThanItsValueHoldsKeepsTheFirstOnes) {
    Settings written;
    written.history[0] = QStringLiteral("/tmp/many.log");
    for (qint64 line = 0; line < 2000; ++line) written.bookmarks[written.history[0]].push_back(line * 1000);
    ProfileFile profile;
    WriteSettings(profile, written);
    const std::vector<qint64> read =
        ReadSettings(ProfileFile::FromBytes(profile.ToBytes())).bookmarks[written.history[0]];
    ASSERT_GT(read.size(), 100u);
    ASSERT_LT(read.size(), 2000u);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), written.bookmarks[written.history[0]].begin()));
}

// The expected map has all three files, so marks merge file by file like settings keys. A saves
// last, yet keeps B's marks for /b.log and /old/0.log because it left them as read; /a.log has no
// marks and gets no entry.
TEST(MergeSettings, TwoWindowsKeepEachOthersBookmarks) {
    // Both windows read a file with marks on /old/0.log; B marks /b.log and closes first, then A,
    // which changed the marks of /old/1.log and never looked at /b.log, closes last.
    Settings original = Held();
    original.bookmarks[QStringLiteral("/old/0.log")] = {2};
    ProfileFile file;
    WriteSettings(file, original);
    const QByteArray bytes = file.ToBytes();
    const auto run = [&](const QString& opened, const std::function<void(Settings&)>& change) {
        const Settings atStart = ReadSettings(ProfileFile::FromBytes(bytes));
        History list;
        list.LoadCompacted(atStart.history);
        list.Update(opened);
        Settings now = atStart;
        // The list is copied in before the change, so /b.log is already on the list the save
        // writes marks for.
        for (int k = 0; k < History::Size; ++k) now.history[k] = list[k];
        change(now);
        ProfileFile current = ProfileFile::FromBytes(file.ToBytes());
        WriteSettings(current, MergeSettings(atStart, now, ReadSettings(current), list.Opened()));
        file = ProfileFile::FromBytes(current.ToBytes());
    };
    run(QStringLiteral("/b.log"), [](Settings& s) {
        s.bookmarks[QStringLiteral("/b.log")] = {7, 9};
        s.bookmarks[QStringLiteral("/old/0.log")] = {2, 3};
    });
    run(QStringLiteral("/a.log"), [](Settings& s) { s.bookmarks[QStringLiteral("/old/1.log")] = {5}; });
    const FileBookmarks expected{{QStringLiteral("/b.log"), {7, 9}},
                                 {QStringLiteral("/old/0.log"), {2, 3}},
                                 {QStringLiteral("/old/1.log"), {5}}};
    EXPECT_EQ(ReadSettings(file).bookmarks, expected);
}

}  // namespace
