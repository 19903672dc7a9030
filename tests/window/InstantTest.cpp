#include "WindowFixture.h"

#include "ChangeNotifier.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kPatienceMs = 5000;

// A poll that never ticks within a test, so only the notification can bring a change in.
constexpr quint32 kSlowPoll = 3600 * 1000;

void Append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

void Replace(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class InstantTest : public WindowTest {
protected:
    TForm1& StartWatching(const QByteArray& content) {
        target = Write("watched.log", content, std::nullopt);
        TForm1& f = Start({target});
        f.Timer1->SetInterval(kSlowPoll);
        return f;
    }

    bool Shows(const QString& text) {
        return QTest::qWaitFor([&] { return form->Memo1->Text() == text; }, kPatienceMs);
    }

    // Appends bytes, which the window must not see, and returns once a notifier of the test's
    // own has seen them: were the window's notifier watching, it would have been read in the same
    // pass of the event loop, and its check made at once (the first change after a quiet spell
    // is), so the window would show them by now.
    void AppendUnseen(const QByteArray& bytes) {
        ChangeNotifier probe;
        probe.Watch(target);
        QSignalSpy seen(&probe, &ChangeNotifier::Changed);
        Append(target, bytes);
        ASSERT_TRUE(seen.wait(kPatienceMs));
        QCoreApplication::processEvents();
    }

    QString target;
};

TEST_F(InstantTest, EveryKindOfWriteIsShownWithoutATick) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> change;
        QString shown;
    };
    const Case cases[] = {
        {"append", [](const QString& path) { Append(path, "second\n"); }, "first\nsecond\n"},
        {"rewrite", [](const QString& path) { Replace(path, "other\n"); }, "other\n"},
        {"rename over",
         [](const QString& path) {
             Replace(path + ".tmp", "renamed\n");
             ASSERT_EQ(::rename(QFile::encodeName(path + ".tmp").constData(), QFile::encodeName(path).constData()), 0);
         },
         "renamed\n"},
        {"removed", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }, ""},
        {"re-created",
         [](const QString& path) {
             ASSERT_TRUE(QFile::remove(path));
             Replace(path, "again\n");
         },
         "again\n"},
    };
    for (const Case& c : cases) {
        StartWatching("first\n");
        ASSERT_EQ(form->Memo1->Text(), "first\n") << c.name;
        c.change(target);
        EXPECT_TRUE(Shows(c.shown)) << c.name << ": " << form->Memo1->Text().toStdString();
        // A second change after the first was checked: the watch follows a new file under the name.
        Append(target, "later\n");
        EXPECT_TRUE(Shows(c.shown + "later\n")) << c.name << ": " << form->Memo1->Text().toStdString();
    }
}

TEST_F(InstantTest, AStormOfWritesEndsWithTheLastOneShown) {
    StartWatching("");
    QByteArray expected;
    for (int k = 0; k < 2000; ++k) {
        const QByteArray line = QByteArray::number(k) + '\n';
        Append(target, line);
        expected += line;
        if (k % 100 == 0) QCoreApplication::processEvents();
    }
    EXPECT_TRUE(Shows(QString::fromLatin1(expected)));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(InstantTest, AnIntervalOfZeroStopsTheNotificationToo) {
    TForm1& f = StartWatching("first\n");
    EXPECT_TRUE(f.Notifier1->Watching());
    inputAnswers.push_back("0");
    f.mnuIntervalClick();
    EXPECT_FALSE(f.Notifier1->Watching());
    AppendUnseen("second\n");
    EXPECT_EQ(f.Memo1->Text(), "first\n");
    inputAnswers.push_back("500");
    f.mnuIntervalClick();
    EXPECT_TRUE(f.Notifier1->Watching());
}

TEST_F(InstantTest, TheOptionTurnsItOffAndIsSaved) {
    TForm1& f = StartWatching("first\n");
    EXPECT_TRUE(f.mnuInstant->isChecked());
    EXPECT_EQ(f.mnuInstant->text(), "変更を即時に反映(&R)");
    f.mnuInstant->trigger();
    EXPECT_FALSE(f.mnuInstant->isChecked());
    EXPECT_FALSE(f.Notifier1->Watching());
    Close();
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("\r\nInstant=0\r\n"));
    TForm1& g = Start({target});
    EXPECT_FALSE(g.mnuInstant->isChecked());
    EXPECT_FALSE(g.Notifier1->Watching());
}

TEST_F(InstantTest, WhenTheSystemRefusesToWatchThePollCarriesOnSilently) {
    TForm1& f = StartWatching("first\n");
    f.Notifier1->SetAddPath([](int, const QByteArray&, std::uint32_t) { return -1; });
    EXPECT_FALSE(f.Notifier1->Watching());
    AppendUnseen("second\n");
    EXPECT_EQ(f.Memo1->Text(), "first\n");
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "first\nsecond\n");
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

}  // namespace
