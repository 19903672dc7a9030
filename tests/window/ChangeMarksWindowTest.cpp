#include "WindowFixture.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QTest>

#include <vector>

namespace {

std::vector<qint64> Marked(const TForm1& form) {
    std::vector<qint64> lines;
    for (const LineRun& run : form.Marks().Runs())
        for (qint64 line = run.first; line < run.last; ++line) lines.push_back(line);
    return lines;
}

// The window as the user leaves it for another one.
void Deactivate(TForm1& form) {
    QEvent event(QEvent::ActivationChange);
    QApplication::sendEvent(&form, &event);
}

class ChangeMarksWindowTest : public WindowTest {
protected:
    // The watched file rewritten as a writer would, seen at the next tick.
    void Rewrite(const QByteArray& content) {
        Write("a.log", content, March2005 + (++writes) * 10);
        form->Timer1Timer();
        Loaded();
    }
    int writes = 0;
};

}  // namespace

TEST_F(ChangeMarksWindowTest, AppendsAccumulateUntilTheUserLooksAway) {
    Write("a.log", "one\ntwo\n");
    TForm1& f = Start({Path("a.log")});
    EXPECT_TRUE(Marked(f).empty());
    Rewrite("one\ntwo\nthree\n");
    Rewrite("one\ntwo\nthree\nfour\n");
    EXPECT_EQ(Marked(f), (std::vector<qint64>{2, 3}));
    EXPECT_EQ(f.Marks().FirstAdded(), 2);
    EXPECT_EQ(f.mnuChanges->text(), "&Changes : 2");
    // A caret moved and text copied by the user leave the marks as they are.
    f.Memo1->SelectAll();
    f.mnuCopyClick();
    Loaded();
    EXPECT_EQ(Marked(f), (std::vector<qint64>{2, 3}));

    Deactivate(f);
    EXPECT_TRUE(Marked(f).empty());
    EXPECT_EQ(f.mnuChanges->text(), "&Changes : 0");
    Rewrite("one\ntwo\nthree\nfour\nfive\n");
    EXPECT_EQ(Marked(f), (std::vector<qint64>{4}));
    f.mnuClearChangeMarks->trigger();
    Loaded();
    EXPECT_TRUE(Marked(f).empty());
}

TEST_F(ChangeMarksWindowTest, LoadsThatBringNothingNewOrAnotherFileStartOver) {
    Write("a.log", "one\ntwo\nthree\n");
    TForm1& f = Start({Path("a.log")});
    Rewrite("one\nTWO\nthree\nfour\n");
    EXPECT_EQ(Marked(f), (std::vector<qint64>{1, 3}));
    // The same bytes again keep the marks.
    f.mnuReReadClick();
    Loaded();
    EXPECT_EQ(Marked(f), (std::vector<qint64>{1, 3}));
    // A file back after it was missing has nothing to compare with.
    QFile::remove(Path("a.log"));
    f.Timer1Timer();
    Loaded();
    EXPECT_TRUE(Marked(f).empty());
    Rewrite("one\nTWO\nthree\nfour\nfive\n");
    EXPECT_TRUE(Marked(f).empty());
    EXPECT_EQ(f.Memo1->LineCount(), 5);
    Rewrite("one\nTWO\nthree\nfour\nfive\nsix\n");
    EXPECT_EQ(Marked(f), (std::vector<qint64>{5}));
    // Nor has another file.
    Write("b.log", "x\ny\n");
    openAnswer = Path("b.log");
    f.mnuOpenClick();
    Loaded();
    EXPECT_TRUE(Marked(f).empty());
}

TEST_F(ChangeMarksWindowTest, F8MovesTheCaretBetweenRunsAndCaretToEndStillWins) {
    Write("a.log", "a\nb\nc\nd\ne\nf\n");
    TForm1& f = Start({Path("a.log")});
    f.mnuCursorPositionLastClick();
    Loaded();
    ASSERT_FALSE(f.State().CursorPositionLast);
    Rewrite("a\nB\nc\nd\nE\nf\n");
    ASSERT_EQ(Marked(f), (std::vector<qint64>{1, 4}));
    f.Memo1->SetCaret(0);
    struct Step {
        QAction* item;
        qint64 line;
    };
    const Step steps[] = {{f.mnuNextChange, 1},
                          {f.mnuNextChange, 4},
                          {f.mnuNextChange, 1},
                          {f.mnuPreviousChange, 4},
                          {f.mnuPreviousChange, 1}};
    for (const Step& step : steps) {
        step.item->trigger();
        Loaded();
        EXPECT_EQ(f.Memo1->Document()->LineOfOffset(f.Memo1->SelStart()), step.line);
        EXPECT_EQ(f.State().CaretPos, f.Memo1->SelStart());
    }
    f.mnuCursorPositionLastClick();
    Loaded();
    Rewrite("a\nB\nc\nd\nE\nf\ng\n");
    EXPECT_EQ(f.State().CaretPos, f.Memo1->TextLength());
    EXPECT_EQ(f.Memo1->Document()->LineOfOffset(f.Memo1->SelStart()), 6);
}

TEST_F(ChangeMarksWindowTest, TheOptionTurnsThemOffAndIsKept) {
    Write("a.log", "one\n");
    TForm1& f = Start({Path("a.log")});
    EXPECT_TRUE(f.mnuChangeMarks->isChecked());
    f.mnuChangeMarks->trigger();
    Loaded();
    EXPECT_FALSE(f.mnuChangeMarks->isChecked());
    Rewrite("one\ntwo\n");
    EXPECT_TRUE(Marked(f).empty());
    EXPECT_EQ(f.mnuChanges->text(), "&Changes : 0");
    Close();
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("[View]\r\nChangeMarks=0\r\n"));
    TForm1& again = Start({Path("a.log")});
    EXPECT_FALSE(again.mnuChangeMarks->isChecked());
    again.mnuChangeMarks->trigger();
    Loaded();
    Rewrite("one\ntwo\nthree\n");
    EXPECT_EQ(Marked(again), (std::vector<qint64>{2}));
}

// A dialog of the window's own (go to a line, the rules) leaves the marks: the user is still
// before the text. Another window of the desktop is elsewhere.
TEST_F(ChangeMarksWindowTest, TheWindowsOwnDialogIsNotLookingAway) {
    Write("a.log", "one\ntwo\n");
    TForm1& f = Start({Path("a.log")});
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    Rewrite("one\ntwo\nthree\n");
    ASSERT_EQ(Marked(f), (std::vector<qint64>{2}));

    QDialog dialog(&f);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(Marked(f), (std::vector<qint64>{2}));
    dialog.close();
    // As a window manager gives the focus back to the window the dialog came from.
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(Marked(f), (std::vector<qint64>{2}));

    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    EXPECT_TRUE(Marked(f).empty());
}
