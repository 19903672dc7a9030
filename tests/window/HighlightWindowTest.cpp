/*
 * Checks the highlight menu and the rules dialog: each change reaches the view at once, is written
 * to the settings file on close, and is read back by the next start of the window.
 */
#include "WindowFixture.h"

#include "Settings.h"

#include <QAction>

TEST_F(WindowTest, HighlightMenuTurnsTheRulesOffAndTheChoiceIsKept) {
    Write("a.log", "ERROR x\n");
    TForm1& f = Start({"a.log"});
    EXPECT_TRUE(f.mnuHighlight->isChecked());
    EXPECT_EQ(f.mnuHighlight->text(), QStringLiteral("ハイライト(&G)"));
    EXPECT_TRUE(f.Memo1->HighlightEnabled());
    EXPECT_EQ(f.Memo1->HighlightRules(), BuiltInRules());
    f.mnuHighlight->trigger();
    EXPECT_FALSE(f.Memo1->HighlightEnabled());
    Close();
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("[Highlight]\r\nEnabled=0\r\n"));
    TForm1& again = Start({"a.log"});
    EXPECT_FALSE(again.mnuHighlight->isChecked());
    EXPECT_FALSE(again.Memo1->HighlightEnabled());
    // Turning highlighting off keeps the rules, so the restarted view still holds the built-in
    // ones, only disabled.
    EXPECT_EQ(again.Memo1->HighlightRules(), BuiltInRules());
}

TEST_F(WindowTest, TheRulesDialogsAnswerIsShownAndSaved) {
    Write("a.log", "x\n");
    TForm1& f = Start({"a.log"});
    EXPECT_EQ(f.mnuHighlightSetting->text(), QStringLiteral("ハイライト設定(&J)..."));
    HighlightRule mine;
    mine.pattern = QStringLiteral("id=\"7\" | 警告");
    mine.wholeLine = false;
    mine.background = ExactColour(0x80FF80);
    // Cancelled: nothing changes.
    f.mnuHighlightSetting->trigger();
    EXPECT_EQ(highlightOffered.rules, BuiltInRules());
    // The dialog is offered one flag for each rule it is given, here one for each built-in rule.
    EXPECT_EQ(highlightOffered.flagged.size(), BuiltInRules().size());
    EXPECT_EQ(f.Memo1->HighlightRules(), BuiltInRules());
    highlightAnswer = std::vector<HighlightRule>{mine};
    f.mnuHighlightSetting->trigger();
    EXPECT_EQ(f.Memo1->HighlightRules(), *highlightAnswer);
    Close();
    TForm1& again = Start({"a.log"});
    EXPECT_EQ(again.Memo1->HighlightRules(), *highlightAnswer);
    Close();
    // The rule is saved as one quoted value, with its colour in lower case before the pattern,
    // which keeps its own quotes and bar; the slot after it is written empty.
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("Rule00=\"||#80ff80|id=\"7\" | 警告\"\r\nRule01=\r\n"));
}
