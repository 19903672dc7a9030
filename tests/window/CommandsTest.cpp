#include "WindowFixture.h"

#include "common/ArgumentRecorder.h"

#include "Errors.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

#include <unistd.h>

TEST_F(WindowTest, OpenSetsUpTheDialogAndWatchesTheConfirmedFile) {
    Write("kelmora.ini", "[File]\r\nOpenDialogFilter=*.dat;*.lst\r\n");
    Write("log.dat", "old\n");
    Write("new.txt", "new\n");
    TForm1& f = Start({"log.dat"});
    f.State().CaretPos = 3;
    openAnswer = Path("new.txt");
    f.mnuOpenClick();
    Loaded();
    ASSERT_EQ(openCalls.size(), 1);
    const OpenDialogState& shown = openCalls[0];
    // The user's filter from the settings file comes first, ahead of the two built-in entries, and
    // FilterIndex 1 selects it.
    EXPECT_EQ(shown.Filter,
              QString::fromUtf16(u"指定ファイル（*.dat;*.lst）|*.dat;*.lst|らしきファイル（*.txt;*.ini;*.log）|"
                                 u"*.txt;*.ini;*.log|すべてのファイル（*.*）|*.*"));
    EXPECT_EQ(shown.FilterIndex, 1);
    EXPECT_EQ(shown.Title, QString::fromUtf16(u"監視するテキストファイルを選びます"));
    // The dialog starts in the watched file's folder, with a trailing slash, and with no file name
    // filled in.
    EXPECT_EQ(shown.InitialDir, dir.path() + "/");
    EXPECT_EQ(shown.FileName, "");
    EXPECT_EQ(f.State().TargetFile, Path("new.txt"));
    EXPECT_EQ(f.State().History[0], Path("new.txt"));
    // The opened file goes to the front of the history, and the old one moves to the second place.
    EXPECT_EQ(f.State().History[1], Path("log.dat"));
    EXPECT_EQ(f.Memo1->Text(), "new\n");
    EXPECT_EQ(f.State().CaretPos, 5);  // caret-to-end; a new file starts from 0 otherwise
}

TEST_F(WindowTest, ANewlyOpenedFileStartsWithTheCaretAtZero) {
    Write("kelmora.ini", "[Form]\r\nCursorPositionLast=0\r\n");
    Write("a.log", "first\r\n");
    Write("b.log", "second\r\n");
    TForm1& f = Start({"a.log"});
    f.Memo1->SetCaret(3);
    // Memo1KeyUp records the caret at 3, so the zero below comes from the open and not from an
    // unrecorded caret.
    f.Memo1KeyUp();
    openAnswer = Path("b.log");
    f.mnuOpenClick();
    Loaded();
    EXPECT_EQ(f.State().CaretPos, 0);
    EXPECT_EQ(f.Memo1->SelStart(), 0);
}

TEST_F(WindowTest, CancellingOpenReloadsTheCurrentFileOrDoesNothing) {
    TForm1& none = Start();
    // With no file watched, a cancelled dialog is shown once and reports nothing.
    none.mnuOpenClick();
    Loaded();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(openCalls.size(), 1);
    EXPECT_EQ(openCalls[0].FilterIndex, 1);

    Write("a.log", "a\n");
    Write("b.log", "b\n");
    Start({"a.log"});
    TForm1& f = Start({"b.log"});
    // a.log is put first in the history, so the cancelled open must move b.log back to the front
    // and read its newer bytes again.
    f.State().History.Update(Path("a.log"));
    f.State().TargetFile = Path("b.log");
    Write("b.log", "b2\n", March2005 + 50);
    f.mnuOpenClick();
    Loaded();
    EXPECT_EQ(f.State().History[0], Path("b.log"));
    EXPECT_EQ(f.Memo1->Text(), "b2\n");
}

TEST_F(WindowTest, FilterBoxCancelKeepsAndEmptyClears) {
    TForm1& f = Start();
    f.State().OpenDialogFilter = "*.dat";
    // No answer queued, so the box is cancelled and the filter kept; an empty answer then clears
    // it.
    f.mnuFilterClick();
    ASSERT_EQ(inputCalls.size(), 1);
    EXPECT_EQ(inputCalls[0].caption, QString::fromUtf16(u"ファイルを開く際のフィルタ設定"));
    EXPECT_EQ(inputCalls[0].prompt, QString::fromUtf16(u"複数指定時はセミコロン(;)で区切ってください。例)*.dat;*.lst"));
    EXPECT_EQ(f.State().OpenDialogFilter, "*.dat");
    inputAnswers.push_back("");
    f.mnuFilterClick();
    EXPECT_EQ(f.State().OpenDialogFilter, "");
}

TEST_F(WindowTest, EditorGetsTheWatchedPathAsItsOneArgument) {
    const QString editor = WriteArgumentRecorder(dir.path());
    Write("my \"odd\" log.txt", "x\n");
    // A name with quotes and spaces must reach the editor as a single argument.
    TForm1& f = Start({"my \"odd\" log.txt"});
    f.State().Editor = editor;
    f.mnuEditorOpenClick();
    EXPECT_TRUE(openCalls.isEmpty());  // an editor is set: no dialog
    // The recorder stores each argument followed by a NUL byte.
    EXPECT_EQ(TakeArgumentRecord(dir.path()), Path("my \"odd\" log.txt").toUtf8() + '\0');

    TForm1& none = Start();
    none.State().TargetFile.clear();
    none.State().Editor = editor;
    none.mnuEditorOpenClick();
    // With no watched file the editor gets one empty argument, recorded as a lone NUL.
    EXPECT_EQ(TakeArgumentRecord(dir.path()), QByteArray(1, '\0'));
}

TEST_F(WindowTest, WithoutAnEditorCtrlEAsksFirst) {
    const QString editor = WriteArgumentRecorder(dir.path());
    Write("a.log", "x\n");
    TForm1& f = Start({"a.log"});
    // The editor-choosing dialog is shown first, and cancelling it leaves Editor empty.
    f.mnuEditorOpenClick();  // cancelled: nothing launched
    ASSERT_EQ(openCalls.size(), 1);
    EXPECT_EQ(openCalls[0].Title, QString::fromUtf16(u"監視するテキストファイルを開くエディタを設定します"));
    EXPECT_EQ(openCalls[0].Filter, QString::fromUtf16(u"実行ファイル（*.exe）|*.exe|すべてのファイル（*.*）|*.*"));
    EXPECT_TRUE(f.State().Editor.isEmpty());
    openAnswer = editor;
    // Choosing the editor launches it at once on the watched file, without changing the target or
    // the history.
    f.mnuEditorOpenClick();
    EXPECT_EQ(f.State().Editor, editor);
    EXPECT_EQ(TakeArgumentRecord(dir.path()), Path("a.log").toUtf8() + '\0');
    EXPECT_EQ(f.State().TargetFile, Path("a.log"));
    EXPECT_EQ(f.State().History[0], Path("a.log"));

    // The next choice starts from the chosen editor's folder and name.
    f.mnuEditorClick();
    EXPECT_EQ(openCalls.last().InitialDir, dir.path() + "/");
    EXPECT_EQ(openCalls.last().FileName, "record.sh");
}

TEST_F(WindowTest, AnEditorThatCannotStartIsReportedWithItsPath) {
    TForm1& f = Start();
    f.State().Editor = Path("missing-editor");
    const QString message = Message([&] { f.EditorOpenAction(); });
    EXPECT_TRUE(message.contains(Path("missing-editor"))) << message.toStdString();
}

TEST_F(WindowTest, AnEditorNamedByItsCommandIsFoundOnPathAndKeptAsTyped) {
    WriteArgumentRecorder(dir.path());
    const QByteArray oldPath = qgetenv("PATH");
    // The test folder goes first on PATH, so the bare command name "record.sh" is found there.
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + oldPath);
    Write("a.log", "x\n");
    TForm1& f = Start({"a.log"});
    f.State().Editor = "record.sh";
    f.EditorOpenAction();
    EXPECT_EQ(TakeArgumentRecord(dir.path()), Path("a.log").toUtf8() + '\0');
    // The setting keeps the bare name, not the path it was found at.
    EXPECT_EQ(f.State().Editor, "record.sh");

    f.State().Editor = "kelmora-no-such-editor";
    const QString message = Message([&] { f.EditorOpenAction(); });
    // PATH is put back before the checks, so a failing expectation cannot leave it changed.
    qputenv("PATH", oldPath);
    EXPECT_TRUE(message.contains("kelmora-no-such-editor")) << message.toStdString();
    EXPECT_TRUE(message.contains("No such file or directory")) << message.toStdString();
}

TEST_F(WindowTest, IntervalBoxConvertsAsThePlatformDoes) {
    struct Case {
        QString entered;
        quint32 interval;
        bool error;
    };
    // "$3E8" is read as hexadecimal, 0x3E8 = 1000; "-1" wraps to 4294967295; "abc" is refused and
    // the earlier 700 is kept; "0" stops the timer.
    const Case cases[] = {
        {"1000", 1000, false}, {"abc", 700, true}, {"$3E8", 1000, false}, {"-1", 4294967295u, false}, {"0", 0, false},
    };
    for (const Case& c : cases) {
        TForm1& f = Start();
        f.Timer1->SetInterval(700);
        inputAnswers.push_back(c.entered);
        const QString message = Message([&] { f.mnuIntervalClick(); });
        EXPECT_EQ(inputCalls.last().caption, QString::fromUtf16(u"監視タイマー設定"));
        EXPECT_EQ(inputCalls.last().prompt, QString::fromUtf16(u"ms(1/1000秒)単位で指定してください"));
        EXPECT_EQ(inputCalls.last().text, "700");
        EXPECT_EQ(f.Timer1->Interval(), c.interval) << c.entered.toStdString();
        // The timer ticks only for a non-zero interval.
        EXPECT_EQ(f.Timer1->Ticking(), c.interval != 0) << c.entered.toStdString();
        EXPECT_EQ(message.isEmpty(), !c.error);
        if (c.error) {
            EXPECT_EQ(message, "'abc' " + QString::fromUtf16(u"は整数ではありません"));
        }
    }
    TForm1& f = Start();
    f.Timer1->SetInterval(4294967295u);
    // The box shows 4294967295 as it is, and cancelling leaves that unsigned value untouched.
    f.mnuIntervalClick();  // cancelled: the text above the signed range is not converted
    EXPECT_EQ(inputCalls.last().text, "4294967295");
    EXPECT_EQ(f.Timer1->Interval(), 4294967295u);
}

TEST_F(WindowTest, DeleteAsksWhenToldAndClearsTheTimestamp) {
    struct Case {
        bool ask;
        bool answer;
        bool deleted;
    };
    // Asked and confirmed deletes; asked and refused keeps the file; not asked deletes without a
    // confirmation.
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, false, true}};
    for (const Case& c : cases) {
        Write("a.log", "x\n");
        TForm1& f = Start({"a.log"});
        f.State().DelDialog = c.ask;
        confirmAnswer = c.answer;
        confirmations.clear();
        f.mnuDeleteClick();
        EXPECT_EQ(confirmations.size(), c.ask ? 1 : 0);
        if (c.ask) {
            EXPECT_EQ(confirmations[0],
                      QString::fromUtf16(u"監視対象ファイルを削除してよいですか？\u3000\n\"") + Path("a.log") + "\"");
        }
        EXPECT_EQ(QFile::exists(Path("a.log")), !c.deleted);
        // A delete clears the timestamp panel and TimeStamp, but the path panel and the text stay
        // until the next tick finds the file gone.
        EXPECT_EQ(Panel0().isEmpty(), c.deleted);
        EXPECT_EQ(f.State().TimeStamp.isEmpty(), c.deleted);
        EXPECT_EQ(Panel1(), Path("a.log"));
        EXPECT_EQ(f.Memo1->Text(), "x\n");
        Tick(f);
        EXPECT_EQ(f.Memo1->Text().isEmpty(), c.deleted);
    }
}

TEST_F(WindowTest, AFailedDeleteIsReportedAndTheStatusBarKept) {
    Write("a.log", "x\n");
    TForm1& f = Start({"a.log"});
    f.State().DelDialog = false;
    // The file is already gone, so the delete fails.
    QFile::remove(Path("a.log"));
    const QString message = Message([&] { f.mnuDeleteClick(); });
    EXPECT_TRUE(message.contains(Path("a.log"))) << message.toStdString();
    // The panel keeps the time from before the failed delete.
    EXPECT_EQ(Panel0(), "2005/03/14 09:05:08");
}

TEST_F(WindowTest, HelpLooksBesideTheProgramAndSaysWhenItIsMissing) {
    TForm1& f = Start();
    // The help file is looked for in the program's folder, which is the test folder here.
    EXPECT_EQ(f.HelpPath(), Path("Kelmora15.txt"));
    f.mnuHelpClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "\"" + Path("Kelmora15.txt") + "\" is nothing.");
}

TEST_F(WindowTest, VersionMessageHasItsTwoLines) {
    TForm1& f = Start();
    f.mnuVersionClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
              QString::fromUtf16(
                  u"\"Kelmora.exe\" for WindowsXP Version 1.5\nタイムスタンプ監視型、再読込みテキスト・ビューア"));
}

TEST_F(WindowTest, TogglesApplyAtOnceAndPersistAcrossARestart) {
    Write("a.log", "x\n");
    TForm1& f = Start({"a.log"});
    f.move(40, 50);
    f.resize(640, 300);
    f.mnuFormStyleClick();
    // The toggle turns stay-on-top off, so it starts on, and it neither moves nor resizes the
    // window.
    EXPECT_FALSE(f.StayOnTop());
    EXPECT_FALSE(f.mnuFormStyle->isChecked());
    EXPECT_EQ(f.pos(), QPoint(40, 50));
    EXPECT_EQ(f.size(), QSize(640, 300));

    const QString panel0 = Panel0();
    f.mnuStatusBarClick();
    EXPECT_FALSE(f.statusBar()->isVisibleTo(&f));
    // Hiding the status bar leaves its panel text as it was.
    EXPECT_EQ(Panel0(), panel0);

    f.mnuFileNameMyFormatClick();
    EXPECT_EQ(Panel1(), "a.log : " + Path("a.log"));
    f.mnuFileNameMyFormatClick();
    EXPECT_EQ(Panel1(), Path("a.log"));
    // The third click leaves the name-and-path format on, and the restart below checks that.
    f.mnuFileNameMyFormatClick();

    f.mnuScrollBarVerticalClick();
    const QList<QAction*> items{f.mnuScrollBarBoth, f.mnuScrollBarHorizontal, f.mnuScrollBarVertical,
                                f.mnuScrollBarNone};
    // The four scroll-bar items act as one choice: only the vertical one is checked.
    for (QAction* item : items) EXPECT_EQ(item->isChecked(), item == f.mnuScrollBarVertical);
    f.mnuCursorPositionLastClick();
    f.mnuDelDialogClick();
    Close();

    TForm1& g = Start({"a.log"});
    EXPECT_FALSE(g.StayOnTop());
    EXPECT_FALSE(g.State().ShowStatusBar);
    EXPECT_TRUE(g.State().FileNameMyFormat);
    EXPECT_EQ(g.State().ScrollBarMode, ScrollBarMode::Vertical);
    EXPECT_TRUE(g.mnuScrollBarVertical->isChecked());
    EXPECT_FALSE(g.State().CursorPositionLast);
    EXPECT_FALSE(g.State().DelDialog);
    EXPECT_EQ(g.pos(), QPoint(40, 50));
    EXPECT_EQ(g.size(), QSize(640, 300));
}

TEST_F(WindowTest, FontDialogStartsFromTheViewAndCancelChangesNothing) {
    TForm1& f = Start();
    const QFont before = f.Memo1->Font();
    // With no answer set the dialog is cancelled, and the dialog started from the view's font.
    f.mnuFontClick();
    ASSERT_TRUE(fontOffered);
    EXPECT_EQ(fontOffered->font, before);
    EXPECT_EQ(f.Memo1->Font(), before);
    QFont chosen = before;
    chosen.setPixelSize(20);
    chosen.setUnderline(true);
    fontAnswer = FontChoice{chosen, QColor(0, 0, 255)};
    f.mnuFontClick();
    EXPECT_EQ(f.Memo1->Font().pixelSize(), 20);
    EXPECT_TRUE(f.Memo1->Font().underline());
    Close();
    // Underline was the only style set, stored as 4; blue QColor(0, 0, 255) is stored as 255 << 16
    // = 16711680; pixel size 20 is stored as height -20.
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("FontStyle=4\r\nFontColor=16711680\r\nFontHeight=-20\r\n"));
}

TEST_F(WindowTest, ADroppedFileIsWatchedAsAnOpenedOne) {
    Write("kelmora.ini", "[Form]\r\nCursorPositionLast=0\r\n");
    Write("a.log", "first\r\n");
    Write("dropped.log", "dropped\r\n");
    TForm1& f = Start({"a.log"});
    f.Memo1->SetCaret(3);
    f.Memo1KeyUp();
    QMimeData data;
    // The folder in the drop is skipped and the file is opened.
    data.setUrls({QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(Path("dropped.log"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &drop);
    Loaded();
    EXPECT_EQ(f.State().TargetFile, Path("dropped.log"));
    EXPECT_EQ(f.State().History[0], Path("dropped.log"));
    EXPECT_EQ(f.Memo1->Text(), "dropped\n");
    // With CursorPositionLast=0 a dropped file starts with the caret at zero, as an opened one
    // does.
    EXPECT_EQ(f.Memo1->SelStart(), 0);

    QMimeData folderOnly;
    folderOnly.setUrls({QUrl::fromLocalFile(dir.path())});
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &folderOnly, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so acceptance could come only from the window, which refuses a drop holding
    // only a folder.
    refused.ignore();
    QApplication::sendEvent(&f, &refused);
    EXPECT_FALSE(refused.isAccepted());
}
