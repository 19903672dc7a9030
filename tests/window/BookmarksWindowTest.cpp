/*
 * Tests line bookmarks against a live file. Ctrl+F2 marks or unmarks the caret's line, and F2 and
 * Shift+F2 move the caret round the marks, wrapping at either end. Marks move with their lines
 * when the file is rewritten, and they are kept per file through the recent-files list and the
 * settings file. A file that went missing and came back has none. The fixture opens a.log in a
 * shown, active window, and a counter makes each rewrite newer than the last, so every poll tick
 * sees the change.
 */
#include "WindowFixture.h"

#include <QAction>
#include <QTest>

#include <vector>

namespace {

QByteArray Lines(int from, int to, const char* word = "line") {
    QByteArray bytes;
    for (int i = from; i < to; ++i) bytes += word + QByteArray(" ") + QByteArray::number(i) + "\n";
    return bytes;
}

class BookmarksWindowTest : public WindowTest {
protected:
    // The window shown and active on a.log, the caret left where the test puts it.
    TForm1& Open(const QByteArray& content) {
        // CursorPositionLast=0 stops loads from moving the caret to the end, so the caret Mark and
        // CaretLine see is the one the test set.
        Write("kelmora.ini", "[Form]\r\nCursorPositionLast=0\r\n");
        Write("a.log", content);
        return Show(Start({"a.log"}));
    }

    TForm1& Show(TForm1& f) {
        f.show();
        // Key clicks reach the view only once the window is mapped and active.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
        f.activateWindow();
        f.Memo1->setFocus();
        return f;
    }

    // Ctrl+F2 on each line.
    void Mark(TForm1& f, const std::vector<qint64>& lines) {
        for (const qint64 line : lines) {
            // Each press needs the caret on the line first, because Ctrl+F2 acts on the caret's
            // line.
            f.Memo1->SetCaret(f.Memo1->Document()->LineCharStart(line));
            QTest::keyClick(f.Memo1, Qt::Key_F2, Qt::ControlModifier);
        }
    }

    qint64 CaretLine(TForm1& f) { return f.Memo1->Document()->LineOfOffset(f.Memo1->SelStart()); }

    // The file rewritten as a writer would, seen at the next tick.
    void Rewrite(const QString& name, const QByteArray& content) {
        // Each call adds ten to the time, so every rewrite looks newer than the one before to the
        // poll in Timer1Timer.
        Write(name, content, March2005 + (++writes) * 10);
        form->Timer1Timer();
        Loaded();
    }
    int writes = 0;
};

}  // namespace

TEST_F(BookmarksWindowTest, CtrlF2MarksAndUnmarksTheCaretsLine) {
    TForm1& f = Open(Lines(0, 10));
    Mark(f, {3, 7});
    EXPECT_EQ(f.LineBookmarks().Lines(), (std::vector<qint64>{3, 7}));
    // Anywhere on the line, a selection's start too.
    f.Memo1->SetCaret(f.Memo1->Document()->LineCharStart(3) + 4);
    f.mnuBookmark->trigger();
    EXPECT_EQ(f.LineBookmarks().Lines(), (std::vector<qint64>{7}));
    EXPECT_EQ(f.mnuBookmark->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F2));
}

TEST_F(BookmarksWindowTest, F2AndShiftF2GoRoundTheMarks) {
    TForm1& f = Open(Lines(0, 200));
    Mark(f, {4, 90, 150});
    f.Memo1->SetCaret(f.Memo1->Document()->LineCharStart(100));
    struct Step {
        Qt::KeyboardModifiers modifiers;
        qint64 line;
    };
    const Step steps[] = {{Qt::NoModifier, 150},  {Qt::NoModifier, 4},      {Qt::NoModifier, 90},
                          {Qt::ShiftModifier, 4}, {Qt::ShiftModifier, 150}, {Qt::ShiftModifier, 90},
                          {Qt::NoModifier, 150}};
    for (const Step& step : steps) {
        QTest::keyClick(f.Memo1, Qt::Key_F2, step.modifiers);
        EXPECT_EQ(CaretLine(f), step.line);
        // The line's start, in view, and remembered as the user's caret.
        EXPECT_EQ(f.Memo1->SelStart(), f.Memo1->Document()->LineCharStart(step.line));
        EXPECT_TRUE(f.Memo1->viewport()->rect().contains(f.Memo1->OffsetRect(f.Memo1->SelStart()).center()));
        EXPECT_EQ(f.State().CaretPos, f.Memo1->SelStart());
    }
    // Without marks the keys leave the caret alone.
    Mark(f, {4, 90, 150});
    f.Memo1->SetCaret(f.Memo1->Document()->LineCharStart(10));
    QTest::keyClick(f.Memo1, Qt::Key_F2);
    EXPECT_EQ(CaretLine(f), 10);
}

TEST_F(BookmarksWindowTest, MarksFollowRewritesAndSurviveARestart) {
    TForm1& f = Open(Lines(0, 20));
    Mark(f, {2, 10, 15});
    // An append leaves them; a rewrite moves them with their lines and drops the line it dropped.
    Rewrite("a.log", Lines(0, 25));
    EXPECT_EQ(f.LineBookmarks().Lines(), (std::vector<qint64>{2, 10, 15}));
    Rewrite("a.log", "new\nnew\n" + Lines(0, 10) + Lines(11, 25));
    EXPECT_EQ(f.LineBookmarks().Lines(), (std::vector<qint64>{4, 16}));
    // With the change marks off the rewrite is compared all the same.
    f.mnuChangeMarks->trigger();
    Loaded();
    // Removing the two front lines moves 4 back to 2 and 16 to 14.
    Rewrite("a.log", Lines(0, 10) + Lines(11, 25));
    EXPECT_EQ(f.LineBookmarks().Lines(), (std::vector<qint64>{2, 14}));
    Close();
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("[Bookmarks]\r\nFile00=\"" + Path("a.log").toUtf8() + "|3,15\"\r\n"));

    TForm1& again = Show(Start({"a.log"}));
    EXPECT_EQ(again.LineBookmarks().Lines(), (std::vector<qint64>{2, 14}));
    QTest::keyClick(again.Memo1, Qt::Key_F2);
    Loaded();
    EXPECT_EQ(CaretLine(again), 2);
}

TEST_F(BookmarksWindowTest, AnotherFileHasItsOwnMarksAndAFileBackAfterItWasMissingHasNone) {
    TForm1& f = Open(Lines(0, 20));
    Mark(f, {5});
    Write("b.log", Lines(0, 30, "other"));
    openAnswer = Path("b.log");
    f.mnuOpenClick();
    Loaded();
    EXPECT_TRUE(f.LineBookmarks().Empty());
    Mark(f, {1, 2});
    // Back to a.log from the recent files: its marks are there again.
    f.mnuHistory00Click(f.mnuHistory[1]);
    Loaded();
    EXPECT_EQ(f.LineBookmarks().Lines(), (std::vector<qint64>{5}));
    QFile::remove(Path("a.log"));
    f.Timer1Timer();
    Loaded();
    EXPECT_TRUE(f.LineBookmarks().Empty());
    Mark(f, {0});  // nothing to mark in a blank view
    Rewrite("a.log", Lines(0, 20));
    EXPECT_EQ(f.Memo1->LineCount(), 20);
    EXPECT_TRUE(f.LineBookmarks().Empty());
    // Opening a.log from the list put it first, so entry 1 is b.log again.
    f.mnuHistory00Click(f.mnuHistory[1]);
    Loaded();
    EXPECT_EQ(f.LineBookmarks().Lines(), (std::vector<qint64>{1, 2}));
    Close();
    const QByteArray saved = ReadBack(SettingsPath());
    EXPECT_TRUE(saved.contains("File00=\"" + Path("b.log").toUtf8() + "|2,3\"\r\n")) << saved.constData();
    EXPECT_FALSE(saved.contains(Path("a.log").toUtf8() + "|")) << saved.constData();
}

TEST_F(BookmarksWindowTest, AFileThatLeavesTheRecentListLosesItsMarks) {
    TForm1& f = Open(Lines(0, 20));
    Mark(f, {5});
    // Ten files opened after a.log push it off the recent list, and its marks go with it.
    for (int k = 0; k < 10; ++k) {
        const QString name = QStringLiteral("f%1.log").arg(k);
        Write(name, "x\n");
        openAnswer = Path(name);
        f.mnuOpenClick();
        Loaded();
    }
    EXPECT_FALSE(f.State().SavedBookmarks.contains(Path("a.log")));
    openAnswer = Path("a.log");
    f.mnuOpenClick();
    Loaded();
    EXPECT_TRUE(f.LineBookmarks().Empty());
}

TEST_F(BookmarksWindowTest, TheTitleNamesTheWatchedFileWhenAsked) {
    Write("a.log", "x\n");
    Write("b.log", "y\n");
    TForm1& f = Start({"a.log"});
    EXPECT_FALSE(f.mnuTitleFileName->isChecked());
    // Default title; with the option on, the file name and an em dash come before it.
    EXPECT_EQ(f.windowTitle(), " K e l m o r a");
    f.mnuTitleFileName->trigger();
    Loaded();
    EXPECT_TRUE(f.mnuTitleFileName->isChecked());
    EXPECT_EQ(f.windowTitle(), "a.log \u2014 K e l m o r a");
    openAnswer = Path("b.log");
    f.mnuOpenClick();
    Loaded();
    EXPECT_EQ(f.windowTitle(), "b.log \u2014 K e l m o r a");
    Close();
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("TitleFileName=1\r\n"));
    TForm1& again = Start({"b.log"});
    EXPECT_TRUE(again.mnuTitleFileName->isChecked());
    EXPECT_EQ(again.windowTitle(), "b.log \u2014 K e l m o r a");
    again.mnuTitleFileName->trigger();
    Loaded();
    EXPECT_EQ(again.windowTitle(), " K e l m o r a");
}
