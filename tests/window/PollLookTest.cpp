// The poll's look at the file runs off the GUI thread: a tick hands the stat over and returns, and
// its check follows when the stat comes back, so a mount that answers one request at a time never
// holds the window behind a read.
#include "ReadGate.h"
#include "WindowFixture.h"

#include "ChangeNotifier.h"
#include "FileSignature.h"
#include "StatWorker.h"

#include <QTimer>

#include <atomic>
#include <thread>

namespace {

// Counts the events the worker delivers to itself: a look's result, whether it is used or dropped.
class DeliveredCount : public QObject {
public:
    int delivered = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() >= QEvent::User) ++delivered;
        return false;
    }
};

class PollLookTest : public WindowTest {
protected:
    // The window's looks go through the gate; a look made on the GUI thread is counted and not held,
    // so a look that has come back there fails the test instead of hanging it.
    TForm1& StartHeld(const QStringList& arguments) {
        TForm1& f = Start(arguments);
        // Only the test ticks.
        f.Timer1->SetEnabled(false);
        f.Stat1->SetStat([this](const QString& path) {
            ++started;
            if (std::this_thread::get_id() == gui) {
                ++onGui;
            } else {
                gate.Pass();
            }
            return StatWatchedFile(path);
        });
        f.Stat1->installEventFilter(&results);
        return f;
    }

    // Whether the window's event loop turns: a timer of no delay fires.
    bool Answers(TForm1& f) {
        bool answered = false;
        QTimer::singleShot(0, &f, [&] { answered = true; });
        return QTest::qWaitFor([&] { return answered; }, 10'000);
    }

    const std::thread::id gui = std::this_thread::get_id();
    std::atomic<int> started{0};
    std::atomic<int> onGui{0};
    ReadGate gate;
    DeliveredCount results;
};

}  // namespace

TEST_F(PollLookTest, ATickWhoseStatIsHeldLeavesTheWindowAnsweringAndItsResultTakesEffect) {
    struct Case {
        const char* name;
        bool remove;  // the file is removed, else appended to
        QString shown;
    };
    const Case cases[] = {
        {"an append", false, "first\nsecond\n"},
        {"the file gone", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        started = 0;
        onGui = 0;
        Write("a.log", "first\n");
        TForm1& f = StartHeld({"a.log"});
        ASSERT_EQ(f.Memo1->Text(), "first\n");
        gate.Close();
        if (c.remove) {
            QFile::remove(Path("a.log"));
        } else {
            Write("a.log", "first\nsecond\n", March2005 + 10);
        }
        f.Timer1Timer();  // returns although the stat cannot go on
        EXPECT_TRUE(f.Looking());
        EXPECT_TRUE(Answers(f));
        EXPECT_EQ(f.Memo1->Text(), "first\n");
        gate.Open();
        Loaded();
        EXPECT_EQ(f.Memo1->Text(), c.shown);
        EXPECT_EQ(onGui, 0);
        EXPECT_GE(started, 1);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
}

TEST_F(PollLookTest, ALookThatComesBackAfterTheFileChangedOrTheWindowClosedIsDropped) {
    enum class Then { AnotherFile, AMissingFile, Closed };
    struct Case {
        const char* name;
        Then then;
        QString shown;  // after the held look came back
    };
    const Case cases[] = {
        {"another file opened", Then::AnotherFile, "other\n"},
        {"a file not there yet chosen", Then::AMissingFile, ""},
        {"the window closed", Then::Closed, "first\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.delivered = 0;
        Write("a.log", "first\n");
        Write("b.log", "other\n", March2005 + 86400);
        TForm1& f = StartHeld({"a.log"});
        gate.Close();
        // What the held look finds would load, and stamp the status bar with its time.
        Write("a.log", "first\nsecond\n", March2005 + 3600);
        f.Timer1Timer();
        ASSERT_TRUE(f.Looking());
        switch (c.then) {
        case Then::AnotherFile:
            openAnswer = Path("b.log");
            f.mnuOpenClick();
            break;
        case Then::AMissingFile:
            openAnswer = Path("c.log");
            f.mnuOpenClick();
            break;
        case Then::Closed: f.close(); break;
        }
        // The held look no longer counts: a tick for the new file would look at once.
        EXPECT_FALSE(f.Looking());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Loader1->IsLoading(); }, 60'000));
        const QString timeStamp = Panel0();
        gate.Open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return results.delivered == 1; }, 60'000));
        Loaded();
        EXPECT_FALSE(f.Loader1->IsLoading());
        EXPECT_EQ(f.Memo1->Text(), c.shown);
        EXPECT_EQ(Panel0(), timeStamp);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
}

TEST_F(PollLookTest, TicksWhileALookIsOutStartNoOtherButAReportedChangeIsLookedAtOnceMore) {
    struct Case {
        const char* name;
        int ticks;
        int reports;  // change notifications while the look is out
        int looks;
    };
    const Case cases[] = {
        {"two ticks", 2, 0, 1},
        {"two reported changes", 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        started = 0;
        results.delivered = 0;
        Write("a.log", "unchanged\n");
        TForm1& f = StartHeld({"a.log"});
        gate.Close();
        f.Timer1Timer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return started == 1; }, 60'000));
        for (int k = 0; k < c.ticks; ++k) f.Timer1Timer();
        for (int k = 0; k < c.reports; ++k) emit f.Notifier1->Changed();
        EXPECT_TRUE(f.Looking());
        gate.Open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return results.delivered >= c.looks; }, 60'000));
        Loaded();
        EXPECT_EQ(started, c.looks);
        EXPECT_EQ(f.Memo1->Text(), "unchanged\n");
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
}
