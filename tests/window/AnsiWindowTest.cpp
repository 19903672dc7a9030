/*
 * Tests the option that hides ANSI colour escape sequences in the view. It starts on, toggles
 * through its checkable menu action, and is written to the settings file as AnsiColours=0 or 1, so
 * a restart begins with the saved choice. Each toggle reads the file again: with the option on,
 * the view holds only the text the sequences leave. With it off, the sequences stay in the view as
 * text.
 */
#include "WindowFixture.h"

#include <QAction>

TEST_F(WindowTest, EscapeColoursOptionIsOnByDefaultTogglesAndIsKept) {
    Write("a.log", "\x1B[32mINFO\x1B[0m x\n");
    TForm1& f = Start({Path("a.log")});
    EXPECT_TRUE(f.mnuAnsiColours->isCheckable());
    EXPECT_TRUE(f.mnuAnsiColours->isChecked());
    EXPECT_TRUE(f.State().AnsiColours);
    f.mnuAnsiColours->trigger();
    EXPECT_FALSE(f.mnuAnsiColours->isChecked());
    EXPECT_FALSE(f.State().AnsiColours);
    Close();
    // The key follows Encoding in the settings file, with CRLF line ends.
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("Encoding=auto\r\nAnsiColours=0\r\n"));

    TForm1& again = Start({Path("a.log")});
    EXPECT_FALSE(again.mnuAnsiColours->isChecked());
    again.mnuAnsiColours->trigger();
    EXPECT_TRUE(again.State().AnsiColours);
    Close();
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("AnsiColours=1\r\n"));
}

// On, the view holds the text the sequences leave shown; the option read the file anew, with
// the sequences as text, and back.
TEST_F(WindowTest, EscapeColoursOptionReadsTheFileAnewWithSequencesHiddenOrShown) {
    Write("a.log", "\x1B[32mINFO\x1B[0m x\nplain\n");
    TForm1& f = Start({Path("a.log")});
    EXPECT_TRUE(f.Memo1->Document()->HidesEscapes());
    EXPECT_EQ(f.Memo1->Text(), "INFO x\nplain\n");
    EXPECT_EQ(f.Memo1->Document()->LineCharStart(1), 8);

    f.mnuAnsiColours->trigger();
    // The toggle starts a fresh read, so the text is checked only after Loaded().
    Loaded();
    EXPECT_FALSE(f.Memo1->Document()->HidesEscapes());
    EXPECT_EQ(f.Memo1->Text(), "\x1B[32mINFO\x1B[0m x\nplain\n");

    f.mnuAnsiColours->trigger();
    Loaded();
    EXPECT_TRUE(f.Memo1->Document()->HidesEscapes());
    EXPECT_EQ(f.Memo1->Text(), "INFO x\nplain\n");
    // Growth goes on from the document as it was read.
    Write("a.log", "\x1B[32mINFO\x1B[0m x\nplain\n\x1B[31mERR\x1B[0m y\n", March2005 + 10);
    // The poll sees the later time, and the new line is shown with its sequences hidden, because
    // the option is on again.
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "INFO x\nplain\nERR y\n");
    EXPECT_TRUE(errors.isEmpty());
}
