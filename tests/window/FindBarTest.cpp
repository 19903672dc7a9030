#include "FindBar.h"
#include "Messages.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace {

// Waits for what runs off the GUI thread (bounded, so a bug fails instead of hanging).
bool WaitUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 30000);
}

class FindBarTest : public WindowTest {
protected:
    // Caret-to-end off, so a search starts where the caret was left.
    TForm1& Open(const QByteArray& content) {
        Write("kelmora.ini", "[Form]\r\nCursorPositionLast=0\r\n");
        Write("a.log", content);
        TForm1& f = Start({"a.log"});
        f.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
        f.activateWindow();
        f.Memo1->setFocus();
        return f;
    }

    // Opens the bar with "/" and types needle; waits for the count.
    void Search(TForm1& f, const QString& needle) {
        QTest::keyClick(f.Memo1, Qt::Key_Slash);
        ASSERT_TRUE(f.FindBar1->isVisible());
        f.FindBar1->Needle()->clear();
        QTest::keyClicks(f.FindBar1->Needle(), needle);
        ASSERT_TRUE(WaitUntil([&] { return f.FindBar1->CountText().endsWith(u"件"); }));
    }

    // Asks for a match with key and waits until the search has answered.
    void Press(TForm1& f, QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, key, modifiers);
        ASSERT_TRUE(WaitUntil([&] { return !f.FindBar1->NoteText().startsWith(FindSearchingText()); }));
    }
};

}  // namespace

TEST_F(FindBarTest, SlashOpensTheBarAndEscapeClosesItBackToTheText) {
    TForm1& f = Open("some text\r\n");
    EXPECT_FALSE(f.FindBar1->isVisible());
    QTest::keyClick(f.Memo1, Qt::Key_Slash);
    EXPECT_TRUE(f.FindBar1->isVisible());
    EXPECT_TRUE(f.FindBar1->Needle()->hasFocus());
    // Typed into the bar, "/" is text.
    QTest::keyClicks(f.FindBar1->Needle(), "a/b");
    EXPECT_EQ(f.FindBar1->Needle()->text(), "a/b");
    QTest::keyClick(f.FindBar1->Needle(), Qt::Key_Escape);
    EXPECT_FALSE(f.FindBar1->isVisible());
    EXPECT_TRUE(f.Memo1->hasFocus());
    EXPECT_EQ(f.Memo1->Text(), "some text\n");
    // Ctrl+F is still the open dialog's patterns.
    QTest::keyClick(f.Memo1, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(inputCalls.size(), 1);
    EXPECT_EQ(inputCalls[0].caption, FilterBoxCaption());
    EXPECT_FALSE(f.FindBar1->isVisible());
    EXPECT_EQ(f.mnuFind->text(), "検索(&S)");
}

// Enter and F3 go forward, Shift+Enter and Shift+F3 back; each end wraps to the other and says so.
TEST_F(FindBarTest, MovesBetweenMatchesAndWrapsAround) {
    TForm1& f = Open("abc\r\nx ABC\r\nabc");
    Search(f, "abc");
    EXPECT_EQ(f.FindBar1->CountText(), FindCountText(3));
    struct Step {
        bool inBar;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qint64 offset;
        bool wrapped;
    };
    const Step steps[] = {
        {true, Qt::Key_Return, Qt::NoModifier, 0, false},    {true, Qt::Key_Return, Qt::NoModifier, 7, false},
        {false, Qt::Key_F3, Qt::NoModifier, 12, false},      {true, Qt::Key_Return, Qt::NoModifier, 0, true},
        {true, Qt::Key_Return, Qt::ShiftModifier, 12, true}, {false, Qt::Key_F3, Qt::ShiftModifier, 7, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "to " << step.offset);
        Press(f, step.inBar ? static_cast<QWidget*>(f.FindBar1->Needle()) : f.Memo1, step.key, step.modifiers);
        EXPECT_EQ(f.Memo1->SelStart(), step.offset);
        EXPECT_EQ(f.Memo1->SelLength(), 3);
        ASSERT_TRUE(f.Memo1->CurrentMatch().has_value());
        EXPECT_EQ(f.Memo1->CurrentMatch()->offset, step.offset);
        EXPECT_EQ(f.FindBar1->NoteText(), step.wrapped ? FindWrappedText(step.modifiers == Qt::NoModifier) : QString());
    }
    // Match case leaves the upper-case one out.
    f.FindBar1->MatchCase()->setChecked(true);
    ASSERT_TRUE(WaitUntil([&] { return f.FindBar1->CountText() == FindCountText(2); }));
    f.FindBar1->Needle()->setText("nothing");
    ASSERT_TRUE(WaitUntil([&] { return f.FindBar1->CountText() == FindCountText(0); }));
    Press(f, f.FindBar1->Needle(), Qt::Key_Return);
    EXPECT_EQ(f.FindBar1->NoteText(), FindNotFoundText());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FindBarTest, ARegularExpressionCountsAndABadOneIsShownInTheBar) {
    TForm1& f = Open("id=1234567\r\nid=7654321 id=0000007\r\n");
    QTest::keyClick(f.Memo1, Qt::Key_Slash);
    f.FindBar1->Regex()->setChecked(true);
    QTest::keyClicks(f.FindBar1->Needle(), "id=(\\d{6}7");
    EXPECT_TRUE(f.FindBar1->NoteText().startsWith(FindBadRegexText(QString(), 4).left(6)));
    EXPECT_EQ(f.FindBar1->CountText(), QString());
    Press(f, f.FindBar1->Needle(), Qt::Key_Return);
    EXPECT_EQ(f.Memo1->SelLength(), 0);
    f.FindBar1->Needle()->setText("id=\\d{6}7");
    ASSERT_TRUE(WaitUntil([&] { return f.FindBar1->CountText() == FindCountText(2); }));
    EXPECT_EQ(f.FindBar1->NoteText(), QString());
    Press(f, f.FindBar1->Needle(), Qt::Key_Return);
    EXPECT_EQ(f.Memo1->SelectedText(), "id=1234567");
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FindBarTest, SearchesTheTextAsShownInShiftJis) {
    // "ア" is 83 41 in CP932: its second byte is an "A".
    TForm1& f = Open(QByteArray("\x83\x41\x83\x41 A\r\n\x83\x41", 10));
    Search(f, "a");
    EXPECT_EQ(f.FindBar1->CountText(), FindCountText(1));
    Press(f, f.FindBar1->Needle(), Qt::Key_Return);
    EXPECT_EQ(f.Memo1->SelStart(), 3);
    f.FindBar1->Needle()->setText("ア");
    ASSERT_TRUE(WaitUntil([&] { return f.FindBar1->CountText() == FindCountText(3); }));
}

// A reload while the count runs counts the new text; the current match stays while its line is
// unchanged and goes when its line changes.
TEST_F(FindBarTest, CountAndCurrentMatchFollowAReload) {
    TForm1& f = Open("ok\r\nerror one\r\n");
    Search(f, "error");
    Press(f, f.FindBar1->Needle(), Qt::Key_Return);
    ASSERT_EQ(f.Memo1->SelStart(), 4);

    f.FindBar1->Needle()->setText("err");
    Press(f, f.FindBar1->Needle(), Qt::Key_Return);
    Write("a.log", "ok\r\nerror one\r\nerror two\r\n", March2005 + 10);
    f.Timer1Timer();
    Loaded();
    ASSERT_TRUE(WaitUntil([&] { return f.FindBar1->CountText() == FindCountText(2); }));
    ASSERT_TRUE(f.Memo1->CurrentMatch().has_value());
    EXPECT_EQ(f.Memo1->CurrentMatch()->offset, 4);

    Write("a.log", "error first\r\nok\r\nerror one\r\n", March2005 + 20);
    f.Timer1Timer();
    Loaded();
    ASSERT_TRUE(WaitUntil([&] { return f.FindBar1->CountText() == FindCountText(2); }));
    EXPECT_FALSE(f.Memo1->CurrentMatch().has_value());

    Press(f, f.FindBar1->Needle(), Qt::Key_Return);
    ASSERT_EQ(f.Memo1->SelStart(), 17);
    // Rewritten before it, the match's own line as it was.
    Write("a.log", "error FIRST\r\nok\r\nerror one\r\n", March2005 + 30);
    f.Timer1Timer();
    Loaded();
    ASSERT_EQ(f.Memo1->Text(), "error FIRST\nok\nerror one\n");
    ASSERT_TRUE(f.Memo1->CurrentMatch().has_value());
    EXPECT_EQ(f.Memo1->CurrentMatch()->offset, 17);
    EXPECT_TRUE(errors.isEmpty());
}

// A regular expression that gives up on a line (PCRE2's bounds) counts on past it, says the count
// is a lower bound and how many lines gave up, and Enter passes over that line.
TEST_F(FindBarTest, ALineThatGivesUpIsPassedOverAndTheCountSaysSo) {
    // Matches of (a+)+$ at 3 and 44; the line between gives up.
    TForm1& f = Open("ok aaa\r\n" + QByteArray(30, 'a') + "b\r\nok aaa\r\n");
    QTest::keyClick(f.Memo1, Qt::Key_Slash);
    f.FindBar1->Regex()->setChecked(true);
    f.FindBar1->MatchCase()->setChecked(true);
    QTest::keyClicks(f.FindBar1->Needle(), "(a+)+$");
    ASSERT_TRUE(WaitUntil([&] { return f.FindBar1->CountText() == FindCountText(2, 1); }));
    EXPECT_EQ(f.FindBar1->CountText(), QStringLiteral("2 件以上（1 行で照合を打ち切り）"));
    const struct {
        Qt::KeyboardModifiers modifiers;
        qint64 offset;
    } steps[] = {{Qt::NoModifier, 3}, {Qt::NoModifier, 44}, {Qt::NoModifier, 3}, {Qt::ShiftModifier, 44}};
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "to " << step.offset);
        Press(f, f.FindBar1->Needle(), Qt::Key_Return, step.modifiers);
        EXPECT_EQ(f.Memo1->SelStart(), step.offset);
        EXPECT_EQ(f.Memo1->SelLength(), 3);
    }
    EXPECT_TRUE(errors.isEmpty());
}

// A search that fails on its thread (no memory for it, say) is shown in the bar, not in a box,
// and the bar stays usable.
TEST_F(FindBarTest, ASearchThatFailsSaysWhyInTheBar) {
    TForm1& f = Open("abc\r\nabc\r\n");
    Search(f, "abc");
    // The count is the live search's; the next match is the finder's.
    const QList<DocumentSearcher*> searchers = f.findChildren<DocumentSearcher*>();
    ASSERT_EQ(searchers.size(), 1);
    LiveSearch* live = f.findChild<LiveSearch*>();
    ASSERT_NE(live, nullptr);
    const QString error = FindFailedText(FindNoMemoryText());
    for (const SearchRequest::Kind kind : {SearchRequest::Kind::Count, SearchRequest::Kind::Find}) {
        SearchResult failed;
        failed.request.kind = kind;
        failed.error = error;
        if (kind == SearchRequest::Kind::Count) emit live->Failed(error);
        for (DocumentSearcher* searcher : searchers)
            if (kind == SearchRequest::Kind::Find) emit searcher->Finished(failed);
        EXPECT_EQ(f.FindBar1->NoteText(), error);
        EXPECT_FALSE(f.Memo1->CurrentMatch().has_value());
    }
    EXPECT_EQ(f.FindBar1->CountText(), QString());
    f.FindBar1->Needle()->setText("ab");
    ASSERT_TRUE(WaitUntil([&] { return f.FindBar1->CountText() == FindCountText(2); }));
    EXPECT_EQ(f.FindBar1->NoteText(), QString());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

// The bar fits itself into a narrow window: opening it, and a long note in it, leave the window's
// width and its minimum alone, so nothing wider is saved either.
TEST_F(FindBarTest, OpeningTheBarInANarrowWindowKeepsItsWidth) {
    TForm1& f = Open("some text\r\n");
    f.resize(380, 300);
    QCoreApplication::processEvents();
    ASSERT_EQ(f.width(), 380);
    QTest::keyClick(f.Memo1, Qt::Key_Slash);
    ASSERT_TRUE(f.FindBar1->isVisible());
    f.FindBar1->SetCount(FindCountText(123456));
    f.FindBar1->SetNote(FindBadRegexText(QString(200, u'x'), 1), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.width(), 380);
    EXPECT_LE(f.minimumSizeHint().width(), 380);
    EXPECT_LE(f.FindBar1->width(), 380);
}
