/*
 * Tests the HighlightDialog rule editor through its public widgets: a pattern that fails as a
 * regular expression or is too long to save marks its row with ✗, fills the problem label and
 * disables OK; rules are added, moved and removed with the buttons; a rule flagged on entry shows
 * ⚠ until its pattern is edited; and the preview reports what the rules give a sample. The dialog
 * takes rules with per-rule flags and a colour picker, here NoPick wherever no colour should be
 * asked for.
 */
#include "HighlightDialog.h"
#include "Messages.h"
#include "RulePreview.h"
#include "RuleText.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

HighlightRule Rule(const char* pattern) {
    HighlightRule rule;
    rule.pattern = QString::fromUtf8(pattern);
    return rule;
}

// Fails the test if called.
QColor NoPick(QWidget*, const QColor&) {
    ADD_FAILURE() << "no colour was to be asked for";
    return {};
}

// As typed: Qt's key helper has no keys for Japanese text.
void Type(QLineEdit* edit, const QString& text) {
    // Select-all then insert replaces whatever the field held with text in one step.
    edit->selectAll();
    edit->insert(text);
}

}  // namespace

TEST(HighlightDialog, ABadExpressionIsShownAndCannotBeSaved) {
    // One rule and no flags; the first rule is current, so PatternEdit edits it.
    HighlightDialog dialog({{Rule("ERROR")}, {}}, NoPick);
    EXPECT_TRUE(dialog.OkButton->isEnabled());
    dialog.RegexBox->setChecked(true);
    Type(dialog.PatternEdit, QStringLiteral("ERR(OR"));
    EXPECT_FALSE(dialog.OkButton->isEnabled());
    EXPECT_FALSE(dialog.ProblemLabel->text().isEmpty());
    EXPECT_TRUE(dialog.List->item(0)->text().contains(QStringLiteral("✗")));
    // As plain text the same pattern is fine.
    dialog.RegexBox->setChecked(false);
    EXPECT_TRUE(dialog.OkButton->isEnabled());
    EXPECT_TRUE(dialog.ProblemLabel->text().isEmpty());
    EXPECT_EQ(dialog.Rules()[0].pattern, QStringLiteral("ERR(OR"));
}

TEST(HighlightDialog, ARuleTooLongToSaveIsRefusedAndSaysWhy) {
    HighlightDialog dialog({{Rule("ERROR"), Rule("WARN")}, {}}, NoPick);
    // The saved value, "options|text|background|pattern" in double quotes, may hold 2,047
    // characters.
    const QString fits(2047 - 2 - RuleToText(Rule("")).size(), u'x');
    Type(dialog.PatternEdit, fits);
    EXPECT_TRUE(dialog.OkButton->isEnabled());
    EXPECT_TRUE(dialog.ProblemLabel->text().isEmpty());
    Type(dialog.PatternEdit, fits + u'x');
    EXPECT_FALSE(dialog.OkButton->isEnabled());
    EXPECT_EQ(dialog.ProblemLabel->text(), PatternTooLongText());
    EXPECT_TRUE(dialog.List->item(0)->text().contains(QStringLiteral("✗")));
    // Another rule shown leaves OK disabled while the long one is there.
    dialog.List->setCurrentRow(1);
    EXPECT_FALSE(dialog.OkButton->isEnabled());
    dialog.List->setCurrentRow(0);
    Type(dialog.PatternEdit, fits);
    EXPECT_TRUE(dialog.OkButton->isEnabled());
}

TEST(HighlightDialog, RulesAreAddedEditedMovedAndRemoved) {
    // The picker returns (1, 2, 3) for any request, read back below as ExactColour(0x010203).
    HighlightDialog dialog({{Rule("one"), Rule("two")}, {}}, [](QWidget*, const QColor&) { return QColor(1, 2, 3); });
    dialog.List->setCurrentRow(1);
    // Add puts the new rule at index 2, after row 1, and makes it current.
    QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
    ASSERT_EQ(dialog.Rules().size(), 3u);
    EXPECT_EQ(dialog.Current(), 2);
    // A new rule without a pattern cannot be saved until it has one.
    EXPECT_FALSE(dialog.OkButton->isEnabled());
    Type(dialog.PatternEdit, QStringLiteral("警告|x=\"y\""));
    dialog.LineBox->setChecked(true);
    QTest::mouseClick(dialog.BackgroundButton, Qt::LeftButton);
    EXPECT_TRUE(dialog.OkButton->isEnabled());
    EXPECT_EQ(dialog.Rules()[2].pattern, QStringLiteral("警告|x=\"y\""));
    EXPECT_TRUE(dialog.Rules()[2].wholeLine);
    EXPECT_EQ(dialog.Rules()[2].background, ExactColour(0x010203));
    // Two moves up take the new rule from index 2 to 0, where Up is disabled.
    QTest::mouseClick(dialog.UpButton, Qt::LeftButton);
    QTest::mouseClick(dialog.UpButton, Qt::LeftButton);
    EXPECT_EQ(dialog.Current(), 0);
    EXPECT_FALSE(dialog.UpButton->isEnabled());
    EXPECT_EQ(dialog.PatternEdit->text(), QStringLiteral("警告|x=\"y\""));
    // Down moves it to index 1 below "one"; Remove then deletes it, leaving "two" at index 1 and
    // shown.
    QTest::mouseClick(dialog.DownButton, Qt::LeftButton);
    EXPECT_EQ(dialog.Rules()[0].pattern, QStringLiteral("one"));
    EXPECT_EQ(dialog.Rules()[1].pattern, QStringLiteral("警告|x=\"y\""));
    QTest::mouseClick(dialog.RemoveButton, Qt::LeftButton);
    ASSERT_EQ(dialog.Rules().size(), 2u);
    EXPECT_EQ(dialog.Rules()[1].pattern, QStringLiteral("two"));
    EXPECT_EQ(dialog.PatternEdit->text(), QStringLiteral("two"));
    // No colour at all is a choice too.
    dialog.BackgroundBox->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, and the dialog acts on activated, so the test emits
    // it as a user's choice would.
    emit dialog.BackgroundBox->activated(0);
    EXPECT_FALSE(dialog.Rules()[1].background.IsSet());
}

TEST(HighlightDialog, AFlaggedRuleSaysSoUntilEdited) {
    HighlightRule runaway = Rule("(a+)+$");
    runaway.regex = true;
    // The flags mark the first rule: its row shows ⚠ and the problem label the cut text, while OK
    // stays enabled.
    HighlightDialog dialog({{runaway, Rule("b")}, {true, false}}, NoPick);
    EXPECT_TRUE(dialog.List->item(0)->text().contains(QStringLiteral("⚠")));
    EXPECT_EQ(dialog.ProblemLabel->text(), RuleCutText());
    EXPECT_TRUE(dialog.OkButton->isEnabled());
    // Editing the pattern clears the flag for that rule.
    Type(dialog.PatternEdit, QStringLiteral("a+$"));
    EXPECT_FALSE(dialog.List->item(0)->text().contains(QStringLiteral("⚠")));
}

TEST(HighlightDialog, ThePreviewShowsWhatTheRulesMakeOfTheSample) {
    HighlightDialog dialog({BuiltInRules(), {}}, NoPick);
    Type(dialog.SampleEdit, QStringLiteral("12:00 警告 ディスク"));
    // With the built-in rules, the rule at index 1 colours this sample's whole line.
    EXPECT_EQ(dialog.Preview->Colours().lineRule, 1);
}
