#include "WindowFixture.h"

#include <QScrollBar>

TEST_F(WindowTest, ANameThatDoesNotExistYetIsWatchedUntilItAppears) {
    Write("a.log", "a\n");
    TForm1& f = Start({"a.log"});
    openAnswer = Path("later.log");
    f.mnuOpenClick();
    Loaded();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(f.State().TargetFile, Path("later.log"));
    EXPECT_EQ(f.State().History[0], Path("later.log"));
    EXPECT_EQ(f.Memo1->Text(), "");
    EXPECT_EQ(Panel0(), "");
    EXPECT_EQ(Panel1(), Path("later.log"));

    Tick(f);  // still not there: nothing to report
    EXPECT_TRUE(errors.isEmpty());
    // Loaded at the first tick that finds it, even with a time that an empty record would match.
    Write("later.log", "at last\n", March2005);
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "at last\n");
    EXPECT_EQ(Panel0(), "2005/03/14 09:05:08");
}

TEST_F(WindowTest, AnEmptyFirstArgumentWatchesNoFile) {
    Write("a.log", "a\n");
    Start({"a.log"});
    Close();  // History00 is now a.log
    struct Case {
        QStringList arguments;
        QString target;
    };
    const Case cases[] = {
        {{""}, ""}, {{"", "a.log"}, ""}, {{}, Path("a.log")},  // no argument at all: the most recent file
    };
    for (const Case& c : cases) {
        TForm1& f = Start(c.arguments);
        EXPECT_EQ(f.State().TargetFile, c.target) << c.arguments.join(',').toStdString();
        EXPECT_EQ(f.Memo1->Text(), c.target.isEmpty() ? "" : "a\n");
        EXPECT_TRUE(errors.isEmpty());
        form.reset();  // without a save, so the list stays as it was
    }
}

TEST_F(WindowTest, TheEditorChoiceListsProgramsAndTheOpenChoiceItsPatterns) {
    Write("a.log", "a\n");
    TForm1& f = Start({"a.log"});
    f.mnuEditorClick();
    f.mnuOpenClick();
    f.mnuEditorClick();
    ASSERT_EQ(openCalls.size(), 3);
    EXPECT_EQ(openCalls[0].ExecutableEntry, 1);
    EXPECT_EQ(openCalls[0].Filter, QString::fromUtf16(u"実行ファイル（*.exe）|*.exe|すべてのファイル（*.*）|*.*"));
    EXPECT_EQ(openCalls[1].ExecutableEntry, 0);
    EXPECT_EQ(openCalls[2].ExecutableEntry, 1);
    // The index is still the one the open dialog left (the text-like entry): now the programs.
    EXPECT_EQ(openCalls[2].FilterIndex, 1);
}

TEST_F(WindowTest, AGrownFileKeepsTheScrollPositionWithCaretToEndOff) {
    Write("kelmora.ini", "[Form]\r\nCursorPositionLast=0\r\nScrollBar=3\r\n");
    QByteArray rows;
    for (int i = 0; i < 500; ++i) rows += "row " + QByteArray::number(i) + "\n";
    Write("busy.log", rows, std::nullopt);
    TForm1& f = Start({"busy.log"});
    f.Memo1->verticalScrollBar()->setValue(200);
    const qint64 top = f.Memo1->TopPiece();
    ASSERT_GT(top, 0);
    Write("busy.log", rows + "one more\n", std::nullopt);
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->LineCount(), 501);
    EXPECT_EQ(f.Memo1->TopPiece(), top);
}
