/*
 * Checks the recent-files list: starting on files fills it newest first, choosing an entry moves
 * it to the front and watches it, a missing entry is still chosen and is loaded once it appears,
 * and a start with no file opens the newest entry.
 */
#include "WindowFixture.h"

#include <QAction>

TEST_F(WindowTest, ChoosingARecentFileWatchesItAndMovesItToTheFront) {
    Write("a.log", "aaa\n");
    Write("b.log", "bbb\n");
    // Settings written before the first start set CursorPositionLast to 0, under which the caret
    // placed later is expected to survive the switch of files.
    Write("kelmora.ini", "[Form]\r\nCursorPositionLast=0\r\n");
    Start({"a.log"});
    TForm1& f = Start({"b.log"});
    EXPECT_EQ(f.State().History[0], Path("b.log"));
    EXPECT_EQ(f.State().History[1], Path("a.log"));
    f.Memo1->SetCaret(2);
    f.Memo1MouseDown();
    f.mnuHistory[1]->trigger();
    Loaded();
    EXPECT_EQ(f.State().TargetFile, Path("a.log"));
    EXPECT_EQ(f.State().History[0], Path("a.log"));
    EXPECT_EQ(f.State().History[1], Path("b.log"));
    EXPECT_EQ(f.mnuHistory[0]->text(), Path("a.log") + "(&0)");
    EXPECT_EQ(f.Memo1->Text(), "aaa\n");
    EXPECT_EQ(f.Memo1->SelStart(), 2);  // the caret memory is not reset by a recent-file choice
}

TEST_F(WindowTest, AMissingRecentFileIsChosenAndLoadedWhenItAppears) {
    Write("a.log", "aaa\n");
    Write("gone.log", "old\n");
    Start({"gone.log"});
    // The file is removed only after it entered the history, so the list holds a path that is no
    // longer on disk.
    QFile::remove(Path("gone.log"));
    TForm1& f = Start({"a.log"});
    f.mnuHistory[1]->trigger();
    Loaded();
    EXPECT_EQ(f.State().TargetFile, Path("gone.log"));
    EXPECT_EQ(Panel0(), "");
    EXPECT_EQ(Panel1(), Path("gone.log"));
    EXPECT_EQ(f.Memo1->Text(), "aaa\n");  // until the next tick finds it missing
    Tick(f);
    EXPECT_EQ(f.Memo1->Text(), "");
    Write("gone.log", "back\n");
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "back\n");
}

TEST_F(WindowTest, StartWithoutArgumentWatchesTheMostRecentFile) {
    Write("a.log", "aaa\n");
    Start({"a.log"});
    Close();
    TForm1& f = Start();
    EXPECT_EQ(f.State().TargetFile, Path("a.log"));
    EXPECT_EQ(f.Memo1->Text(), "aaa\n");
}
