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
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("Encoding=auto\r\nAnsiColours=0\r\n"));

    TForm1& again = Start({Path("a.log")});
    EXPECT_FALSE(again.mnuAnsiColours->isChecked());
    again.mnuAnsiColours->trigger();
    EXPECT_TRUE(again.State().AnsiColours);
    Close();
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("AnsiColours=1\r\n"));
}
