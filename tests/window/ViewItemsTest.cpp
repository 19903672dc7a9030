/*
 * Tests the window's view items: the line number option, the go-to-line box and the jump to the
 * next change. Log builds numbered logs, so "line k" starts at LineCharStart(k-1). Answers to the
 * line box come from lineAnswers, and a rewritten file is picked up by Tick, or by Timer1Timer
 * followed by Loaded.
 */
#include "WindowFixture.h"

#include <QAction>

namespace {

// A log of count lines, "line 1" to "line <count>", each ended by a line break.
QByteArray Log(int count) {
    QByteArray bytes;
    for (int i = 1; i <= count; ++i) bytes += "line " + QByteArray::number(i) + "\n";
    return bytes;
}

}  // namespace

// The option is on at first and is toggled by triggering its menu item. A gutter width of 0 means
// the numbers are hidden. The state is saved as LineNumbers and read back at the next start.
TEST_F(WindowTest, TheLineNumberOptionIsOnAtFirstAndKeptWhenTurnedOff) {
    Write("a.log", Log(3));
    TForm1& f = Start({Path("a.log")});
    EXPECT_TRUE(f.mnuLineNumbers->isChecked());
    EXPECT_TRUE(f.Memo1->LineNumbers());
    EXPECT_GT(f.Memo1->GutterWidth(), 0);
    f.mnuLineNumbers->trigger();
    EXPECT_FALSE(f.mnuLineNumbers->isChecked());
    EXPECT_EQ(f.Memo1->GutterWidth(), 0);
    Close();
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("LineNumbers=0\r\n"));
    TForm1& again = Start({Path("a.log")});
    EXPECT_FALSE(again.mnuLineNumbers->isChecked());
    EXPECT_FALSE(again.Memo1->LineNumbers());
    again.mnuLineNumbers->trigger();
    Close();
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("LineNumbers=1\r\n"));
}

TEST_F(WindowTest, GoToLinePutsTheCaretAtTheStartOfTheLineAskedFor) {
    Write("a.log", Log(300));
    TForm1& f = Start({Path("a.log")});
    const TextDocument& d = *f.Memo1->Document();
    EXPECT_EQ(f.mnuGoToLine->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    // answer is what the box returns, with nullopt for a cancel. A full-width number counts like
    // its ASCII digits. 5000 is clamped to the last line, 299 counted from 0. The invalid answers
    // and the cancel that follow must leave the caret on that line, and "1" finally moves it to 0.
    const struct {
        std::optional<QString> answer;
        qint64 line;  // where the caret is afterwards, from 0
    } cases[] = {
        {"120", 119}, {"１０", 9}, {"5000", 299},       {"abc", 299}, {"", 299},
        {"0", 299},   {"-4", 299}, {std::nullopt, 299}, {"1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(cancelled)").toStdString());
        inputCalls.clear();
        lineAnswers.push_back(c.answer);
        f.mnuGoToLine->trigger();
        ASSERT_EQ(inputCalls.size(), 1);
        // The prompt must name the line count, 300 here.
        EXPECT_TRUE(inputCalls[0].prompt.contains("300"));
        EXPECT_EQ(f.Memo1->SelStart(), d.LineCharStart(c.line));
        EXPECT_EQ(f.Memo1->SelLength(), 0);
        EXPECT_EQ(f.State().CaretPos, f.Memo1->SelStart());
    }
    // The box offers the caret's line to begin with.
    lineAnswers.push_back(std::nullopt);
    f.mnuGoToLine->trigger();
    EXPECT_EQ(inputCalls.back().text, "1");
}

TEST_F(WindowTest, GoingToALineAwayFromTheEndPausesTheFollow) {
    Write("a.log", Log(300));
    TForm1& f = Start({Path("a.log")});
    ASSERT_TRUE(f.State().CursorPositionLast);
    lineAnswers.push_back("10");
    f.mnuGoToLine->trigger();
    // A write now leaves the caret where the user took it.
    Write("a.log", Log(301), March2005 + 10);
    Tick(f);
    EXPECT_EQ(f.Memo1->SelStart(), f.Memo1->Document()->LineCharStart(9));
}

TEST_F(WindowTest, TheNextChangeIsShownWithContextNotOnTheViewsEdge) {
    Write("a.log", Log(300));
    TForm1& f = Start({Path("a.log")});
    QByteArray changed = Log(300);
    changed.replace("line 150\n", "line 150 changed\n");
    Write("a.log", changed, March2005 + 10);
    f.Timer1Timer();
    Loaded();
    ASSERT_FALSE(f.Marks().Runs().empty());
    f.Memo1->SetCaret(0);
    f.Memo1->ScrollCaret();
    f.mnuNextChange->trigger();
    Loaded();
    const qint64 target = f.Memo1->Document()->LineCharStart(149);
    ASSERT_EQ(f.Memo1->SelStart(), target);
    // From far away: in the middle of the view, whole.
    const QRect caret = f.Memo1->OffsetRect(target);
    const int rows = (f.Memo1->viewport()->height() - 1) / caret.height();
    // rows counts the whole rows below the view's 1 pixel top edge, and (rows-1)/2 is the middle
    // one. For example, a 181 pixel viewport with 18 pixel rows gives 10 rows, so the target must
    // land on row 4.
    EXPECT_EQ((caret.y() - 1) / caret.height(), (rows - 1) / 2);
}
