#include "FilterBar.h"
#include "FilterPane.h"
#include "Messages.h"
#include "ProfileFile.h"
#include "Settings.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Waits for what runs off the GUI thread (bounded, so a bug fails instead of hanging).
bool WaitUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 30000);
}

const QByteArray kLog =
    "start\r\n"
    "ERROR disk full\r\n"
    "ok\r\n"
    "ok again\r\n"
    "ERROR net down\r\n"
    "end\r\n";

class FilterPaneTest : public WindowTest {
protected:
    TForm1& Open(const QByteArray& content, const QByteArray& settings = "[Form]\r\nCursorPositionLast=0\r\n") {
        Write("kelmora.ini", settings);
        Write("a.log", content);
        TForm1& f = Start({"a.log"});
        f.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
        f.activateWindow();
        f.Memo1->setFocus();
        return f;
    }

    // Opens the bar with "&", types text, sets 除外, applies with Enter and waits for every line.
    void Filter(TForm1& f, const QString& text, bool exclude = false) {
        QTest::keyClick(f.Memo1, Qt::Key_Ampersand);
        ASSERT_TRUE(f.FilterBar1->isVisible());
        ASSERT_TRUE(f.FilterBar1->Field()->hasFocus());
        f.FilterBar1->Field()->clear();
        QTest::keyClicks(f.FilterBar1->Field(), text);
        f.FilterBar1->ExcludeBox()->setChecked(exclude);
        QTest::keyClick(f.FilterBar1->Field(), Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return f.FilterBar1->CountText().endsWith(u" 行"); }));
    }

    // The pane's rows as the gutter numbers them and as they read.
    static QStringList Rows(const TForm1& f) {
        QStringList rows;
        const LineSource* lines = f.FilterPane1->Lines();
        for (qint64 row = 0; row < f.FilterPane1->RowCount(); ++row)
            rows << QString::number(lines->FileLine(LineNumber(row)).get() + 1) + u':' +
                        lines->LineText(LineNumber(row));
        return rows;
    }
};

}  // namespace

TEST_F(FilterPaneTest, TheBarFiltersIntoThePaneWhichKeepsFileLineNumbersAndEscapeLeavesIt) {
    TForm1& f = Open(kLog);
    EXPECT_FALSE(f.FilterPane1->isVisible());
    Filter(f, "ERROR");
    EXPECT_TRUE(f.FilterPane1->isVisible());
    EXPECT_EQ(Rows(f), QStringList({"2:ERROR disk full", "5:ERROR net down"}));
    EXPECT_EQ(f.FilterBar1->CountText(), FilterCountText(2, true));
    // Typed into the bar, "&" is text.
    QTest::keyClicks(f.FilterBar1->Field(), "&");
    EXPECT_EQ(f.FilterBar1->Field()->text(), "ERROR&");
    QTest::keyClick(f.FilterBar1->Field(), Qt::Key_Escape);
    EXPECT_FALSE(f.FilterBar1->isVisible());
    EXPECT_TRUE(f.FilterPane1->isVisible());
    EXPECT_TRUE(f.Memo1->hasFocus());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FilterPaneTest, ExcludeAndAPaneOfNoLinesAndABadExpression) {
    struct Case {
        const char* name;
        QString text;
        bool regex;
        bool exclude;
        QStringList rows;
    };
    const Case cases[] = {
        {"除外 keeps the lines without a match", "ERROR", false, true, {"1:start", "3:ok", "4:ok again", "6:end"}},
        {"nothing matches: a pane of no rows", "WARN", false, false, {}},
        {"a regular expression", "^ok", true, false, {"3:ok", "4:ok again"}},
        {"everything excluded", ".", true, true, {}},
    };
    TForm1& f = Open(kLog);
    for (const Case& c : cases) {
        f.FilterBar1->Regex()->setChecked(c.regex);
        Filter(f, c.text, c.exclude);
        EXPECT_EQ(Rows(f), c.rows) << c.name;
        EXPECT_EQ(f.FilterBar1->CountText(), FilterCountText(c.rows.size(), true)) << c.name;
        EXPECT_TRUE(f.FilterPane1->isVisible()) << c.name;
        f.Memo1->setFocus();
    }
    // Empty, the pane answers keys and copies nothing.
    f.FilterPane1->setFocus();
    QTest::keyClick(f.FilterPane1, Qt::Key_Down);
    QTest::keyClick(f.FilterPane1, Qt::Key_Return);
    EXPECT_EQ(f.FilterPane1->CurrentRow(), -1);
    EXPECT_TRUE(f.FilterPane1->SelectedText().isEmpty());

    // A bad expression says where, and leaves the pane as it was.
    f.FilterBar1->Regex()->setChecked(true);
    f.FilterBar1->Open();
    f.FilterBar1->Field()->setText("ab(c");
    QTest::keyClick(f.FilterBar1->Field(), Qt::Key_Return);
    EXPECT_TRUE(f.FilterBar1->NoteText().contains(u'5')) << f.FilterBar1->NoteText().toStdString();
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FilterPaneTest, EnterOnARowJumpsTheViewThereAndF6MovesTheFocus) {
    TForm1& f = Open(kLog);
    Filter(f, "ERROR");
    QTest::keyClick(f.FilterBar1->Field(), Qt::Key_Escape);
    ASSERT_TRUE(f.Memo1->hasFocus());
    QTest::keyClick(f.Memo1, Qt::Key_F6);
    ASSERT_TRUE(f.FilterPane1->hasFocus());
    QTest::keyClick(f.FilterPane1, Qt::Key_Down);
    QTest::keyClick(f.FilterPane1, Qt::Key_Return);
    // Line 5 starts after four lines of 5, 15, 2 and 8 characters and their breaks.
    EXPECT_EQ(f.Memo1->SelStart(), 7 + 17 + 4 + 10);
    EXPECT_TRUE(f.FilterPane1->hasFocus());
    // A double-click on the first row goes there too.
    const QPoint first(f.FilterPane1->viewport()->width() / 2, 2);
    QTest::mouseDClick(f.FilterPane1->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(f.Memo1->SelStart(), 7);
    EXPECT_TRUE(f.FilterPane1->hasFocus());
    QTest::keyClick(f.FilterPane1, Qt::Key_F6);
    EXPECT_TRUE(f.Memo1->hasFocus());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FilterPaneTest, CopyInThePaneCopiesItsRowsAsShown) {
    TForm1& f = Open(kLog);
    Filter(f, "ERROR");
    f.FilterPane1->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(f.FilterPane1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "ERROR disk full");
    QTest::keyClick(f.FilterPane1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.FilterPane1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "ERROR disk full\nERROR net down");
    // The view's own selection is untouched.
    EXPECT_EQ(f.Memo1->SelLength(), 0);
}

TEST_F(FilterPaneTest, AppendsAreFilteredAsTheyComeAndARewriteAnew) {
    TForm1& f = Open(kLog);
    Filter(f, "ERROR");
    Write("a.log", kLog + "ERROR again\r\nok\r\n", March2005 + 10);
    f.Timer1Timer();
    ASSERT_TRUE(
        WaitUntil([&] { return f.FilterPane1->RowCount() == 3 && f.FilterBar1->CountText().endsWith(u" 行"); }));
    EXPECT_EQ(Rows(f), QStringList({"2:ERROR disk full", "5:ERROR net down", "7:ERROR again"}));
    EXPECT_EQ(f.FilterBar1->CountText(), FilterCountText(3, true));
    Write("a.log", "ERROR first\r\nok\r\n", March2005 + 20);
    f.Timer1Timer();
    ASSERT_TRUE(
        WaitUntil([&] { return f.FilterPane1->RowCount() == 1 && f.FilterBar1->CountText().endsWith(u" 行"); }));
    EXPECT_EQ(Rows(f), QStringList({"1:ERROR first"}));
    // Another file drops the filter and hides the pane.
    Write("b.log", "ERROR elsewhere\r\n");
    openAnswer = Path("b.log");
    f.mnuOpenClick();
    Loaded();
    EXPECT_FALSE(f.FilterPane1->isVisible());
    EXPECT_EQ(f.FilterPane1->RowCount(), 0);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FilterPaneTest, TheLastFilterAndThePaneHeightAreKeptAcrossRuns) {
    TForm1& f = Open(kLog);
    f.FilterBar1->MatchCase()->setChecked(true);
    Filter(f, "ERROR", true);
    Close();
    Settings saved = ReadSettings(ProfileFile::Load(SettingsPath()));
    EXPECT_EQ(saved.filterText, "ERROR");
    EXPECT_TRUE(saved.filterMatchCase && saved.filterExclude && !saved.filterRegex);
    EXPECT_GT(saved.filterPaneHeight, 0);

    TForm1& again = Open(kLog, ReadBack(SettingsPath()));
    // Back in the bar, not applied: a run starts with no pane.
    EXPECT_FALSE(again.FilterPane1->isVisible());
    EXPECT_EQ(again.FilterBar1->Field()->text(), "ERROR");
    EXPECT_TRUE(again.FilterBar1->MatchCase()->isChecked());
    EXPECT_TRUE(again.FilterBar1->ExcludeBox()->isChecked());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FilterPaneTest, MarksAndMatchesShowsTheBookmarkedLinesAmongTheMatchesAndFollowsCtrlF2) {
    TForm1& f = Open(kLog);
    auto mark = [&f](qint64 line) {
        f.Memo1->SetCaret(f.Memo1->Document()->LineCharStart(line));
        QTest::keyClick(f.Memo1, Qt::Key_F2, Qt::ControlModifier);
    };
    mark(0);
    mark(3);
    Filter(f, "ERROR");
    EXPECT_EQ(Rows(f), QStringList({"2:ERROR disk full", "5:ERROR net down"}));
    // On, at once: no search runs for it, so the rows are there before any event.
    f.FilterBar1->MarksBox()->click();
    EXPECT_EQ(Rows(f), QStringList({"1:start", "2:ERROR disk full", "4:ok again", "5:ERROR net down"}));
    EXPECT_EQ(f.FilterBar1->CountText(), FilterCountText(4, true));
    // Ctrl+F2 in the view, at once too: a mark set, a matched line marked (shown once), one cleared.
    f.Memo1->setFocus();
    struct Step {
        qint64 line;
        QStringList rows;
    };
    const Step steps[] = {
        {5, {"1:start", "2:ERROR disk full", "4:ok again", "5:ERROR net down", "6:end"}},
        {1, {"1:start", "2:ERROR disk full", "4:ok again", "5:ERROR net down", "6:end"}},
        {0, {"2:ERROR disk full", "4:ok again", "5:ERROR net down", "6:end"}},
        {1, {"2:ERROR disk full", "4:ok again", "5:ERROR net down", "6:end"}},
    };
    for (const Step& step : steps) {
        mark(step.line);
        EXPECT_EQ(Rows(f), step.rows) << step.line;
    }
    // A row asked for is the line it shows, a marked one too.
    f.FilterPane1->setFocus();
    f.FilterPane1->SetCurrentRow(1);
    QTest::keyClick(f.FilterPane1, Qt::Key_Return);
    EXPECT_EQ(f.Memo1->SelStart(), f.Memo1->Document()->LineCharStart(3));
    // 除外: the marked matching lines are still added.
    Filter(f, "ERROR", true);
    EXPECT_EQ(Rows(f), QStringList({"1:start", "3:ok", "4:ok again", "6:end"}));
    mark(1);
    EXPECT_EQ(Rows(f), QStringList({"1:start", "2:ERROR disk full", "3:ok", "4:ok again", "6:end"}));
    // Off again: the filter's lines alone.
    f.FilterBar1->MarksBox()->click();
    EXPECT_EQ(Rows(f), QStringList({"1:start", "3:ok", "4:ok again", "6:end"}));
    // On, an empty filter shows the marks alone; off, it is no filter.
    f.FilterBar1->MarksBox()->click();
    Filter(f, "");
    EXPECT_TRUE(f.FilterPane1->isVisible());
    EXPECT_EQ(Rows(f), QStringList({"2:ERROR disk full", "4:ok again", "6:end"}));
    f.FilterBar1->MarksBox()->click();
    QTest::keyClick(f.Memo1, Qt::Key_Ampersand);
    QTest::keyClick(f.FilterBar1->Field(), Qt::Key_Return);
    EXPECT_FALSE(f.FilterPane1->isVisible());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FilterPaneTest, MarksAndMatchesFollowAppendsRewritesAndAnotherFile) {
    TForm1& f = Open(kLog);
    f.FilterBar1->MarksBox()->setChecked(true);
    f.Memo1->SetCaret(f.Memo1->Document()->LineCharStart(2));
    QTest::keyClick(f.Memo1, Qt::Key_F2, Qt::ControlModifier);
    Filter(f, "ERROR");
    EXPECT_EQ(Rows(f), QStringList({"2:ERROR disk full", "3:ok", "5:ERROR net down"}));
    // An append: the new lines filtered, the mark where it was.
    Write("a.log", kLog + "ERROR again\r\nok\r\n", March2005 + 10);
    f.Timer1Timer();
    ASSERT_TRUE(
        WaitUntil([&] { return f.FilterPane1->RowCount() == 4 && f.FilterBar1->CountText().endsWith(u" 行"); }));
    EXPECT_EQ(Rows(f), QStringList({"2:ERROR disk full", "3:ok", "5:ERROR net down", "7:ERROR again"}));
    // A rewrite moves the mark with its line.
    Write("a.log", "new\r\n" + kLog, March2005 + 20);
    f.Timer1Timer();
    ASSERT_TRUE(WaitUntil([&] { return f.FilterBar1->CountText() == FilterCountText(3, true); }));
    EXPECT_EQ(Rows(f), QStringList({"3:ERROR disk full", "4:ok", "6:ERROR net down"}));
    // A rewrite that changes the marked line drops the mark, and the row.
    Write("a.log", "new\r\nstart\r\nERROR disk full\r\nchanged\r\n", March2005 + 30);
    f.Timer1Timer();
    ASSERT_TRUE(WaitUntil([&] { return f.FilterBar1->CountText() == FilterCountText(1, true); }));
    EXPECT_EQ(Rows(f), QStringList({"3:ERROR disk full"}));
    EXPECT_TRUE(f.LineBookmarks().Empty());
    // Another file's marks are not shown over the filter it drops.
    Write("b.log", "ERROR elsewhere\r\nok\r\n");
    openAnswer = Path("b.log");
    f.mnuOpenClick();
    Loaded();
    EXPECT_FALSE(f.FilterPane1->isVisible());
    EXPECT_EQ(f.FilterPane1->RowCount(), 0);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FilterPaneTest, MarksAndMatchesIsKeptAcrossRunsAndItsAccessKeyIsTheBarsOwn) {
    TForm1& f = Open(kLog);
    EXPECT_FALSE(f.FilterBar1->MarksAndMatches());
    QTest::keyClick(f.Memo1, Qt::Key_Ampersand);
    // Alt+M, from the field.
    QTest::keyClick(f.FilterBar1->Field(), Qt::Key_M, Qt::AltModifier);
    // A mnemonic clicks its box a moment later, as a click would show.
    EXPECT_TRUE(WaitUntil([&] { return f.FilterBar1->MarksAndMatches(); }));
    EXPECT_TRUE(f.FilterBar1->Field()->hasFocus());
    // No other item of the bar answers to its key.
    QStringList keys;
    for (const QWidget* item : f.FilterBar1->findChildren<QWidget*>()) {
        QString text;
        if (const auto* button = qobject_cast<const QAbstractButton*>(item)) text = button->text();
        if (const auto* label = qobject_cast<const QLabel*>(item)) text = label->text();
        const qsizetype amp = text.indexOf(u'&');
        if (amp >= 0 && amp + 1 < text.size()) keys << text.mid(amp + 1, 1).toUpper();
    }
    EXPECT_EQ(keys.count("M"), 1) << keys.join(u' ').toStdString();
    EXPECT_EQ(keys.removeDuplicates(), 0) << keys.join(u' ').toStdString();
    Close();
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("Exclude=0\r\nMarksAndMatches=1\r\n"));
    EXPECT_TRUE(ReadSettings(ProfileFile::Load(SettingsPath())).filterMarksAndMatches);

    TForm1& again = Open(kLog, ReadBack(SettingsPath()));
    EXPECT_TRUE(again.FilterBar1->MarksAndMatches());
    EXPECT_TRUE(again.FilterBar1->MarksBox()->isChecked());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FilterPaneTest, ThePaneShowsTheFontTheViewIsGiven) {
    TForm1& f = Open(kLog);
    QFont font = f.Memo1->Font();
    font.setPointSize(font.pointSize() + 5);
    fontAnswer = FontChoice{font, QColor()};
    f.mnuFontClick();
    EXPECT_EQ(f.FilterPane1->font(), f.Memo1->Font());
}

TEST_F(FilterPaneTest, ACaretMovedInTheViewToALineThePaneHoldsTakesThePaneThere) {
    TForm1& f = Open(kLog);
    Filter(f, "ERROR");
    QTest::keyClick(f.FilterBar1->Field(), Qt::Key_Escape);
    ASSERT_TRUE(f.Memo1->hasFocus());
    ASSERT_EQ(f.FilterPane1->CurrentRow(), 0);
    auto click = [&](qint64 offset) {
        const QRect caret = f.Memo1->OffsetRect(offset);
        QTest::mouseClick(f.Memo1->viewport(), Qt::LeftButton, {}, QPoint(caret.x() + 1, caret.center().y()));
    };
    // Into line 5, "ERROR net down": the pane's second row.
    click(7 + 17 + 4 + 10 + 2);
    EXPECT_EQ(f.FilterPane1->CurrentRow(), 1);
    // Line 3, which the pane does not hold, leaves it where it is.
    click(7 + 17 + 1);
    EXPECT_EQ(f.FilterPane1->CurrentRow(), 1);
    EXPECT_TRUE(f.Memo1->hasFocus());
    EXPECT_TRUE(errors.isEmpty());
}
