#include "WindowFixture.h"

#include "PathCodec.h"

#include <QAction>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>

namespace {

void WriteBytes(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

}  // namespace

TEST_F(WindowTest, PathsThatAreNotRegularFilesAreNeverRead) {
    const QString socketPath = Path("s.sock");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo")).constData(), 0600), 0);

    for (const QString& path :
         {QStringLiteral("/dev/zero"), QStringLiteral("/dev/urandom"), Path("fifo"), socketPath}) {
        errors.clear();
        TForm1& f = Start({path});  // returns at once: nothing is opened for reading, nothing blocks
        ASSERT_EQ(errors.size(), 1) << path.toStdString();
        EXPECT_TRUE(errors[0].contains(path)) << errors[0].toStdString();
        Tick(f);
        Tick(f);
        EXPECT_EQ(errors.size(), 1) << path.toStdString();  // once, not at every tick
        EXPECT_TRUE(f.Memo1->Text().isEmpty());
    }
    ::close(sock);

    TForm1& folder = Start({dir.path()});  // a folder does not exist for the watch
    EXPECT_EQ(errors.size(), 1);           // only the socket's, from before
    Tick(folder);
    EXPECT_EQ(Panel0(), "");
}

TEST_F(WindowTest, ReplacedTruncatedAndRecreatedFilesEndUpShown) {
    Write("a.log", "start\n", std::nullopt);
    TForm1& f = Start({"a.log"});
    struct Step {
        const char* name;
        std::function<void()> change;
        QString shown;
    };
    const QByteArray path = QFile::encodeName(Path("a.log"));
    const QByteArray tmp = QFile::encodeName(Path("a.log.tmp"));
    const Step steps[] = {
        {"append", [&] { Write("a.log", "start\nmore\n", std::nullopt); }, "start\nmore\n"},
        {"truncate", [&] { ASSERT_EQ(::truncate(path.constData(), 0), 0); }, ""},
        {"rename over",
         [&] {
             WriteBytes(tmp, "renamed\n");
             ASSERT_EQ(::rename(tmp.constData(), path.constData()), 0);
         },
         "renamed\n"},
        {"shrink", [&] { Write("a.log", "r\n", std::nullopt); }, "r\n"},
        {"delete and recreate",
         [&] {
             ::unlink(path.constData());
             WriteBytes(path, "again\n");
         },
         "again\n"},
    };
    for (const Step& step : steps) {
        step.change();
        f.Timer1Timer();
        Loaded();
        EXPECT_EQ(f.Memo1->Text(), step.shown) << step.name;
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WindowTest, ARecentWriteIsCheckedAgainEvenWhenItsSignatureRepeats) {
    // A rewrite within the file system's clock tick keeps size, time and inode: only a second
    // look tells. Here the times are forced equal to stand for that: a whole second, a few
    // seconds ahead, so that it is recent for every load of the test however slow the machine.
    const std::time_t now = std::time(nullptr) + 5;
    Write("a.log", "AAAA\n", now, 0);
    TForm1& f = Start({"a.log"});
    EXPECT_EQ(f.Memo1->Text(), "AAAA\n");
    Write("a.log", "BBBB\n", now, 0);
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "BBBB\n");

    // A second look that finds the same bytes leaves the user's caret alone.
    f.Memo1->SetCaret(2);
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->SelStart(), 2);

    // Long settled files are trusted: no read at all when nothing differs.
    Write("old.log", "old\n", March2005);
    TForm1& g = Start({"old.log"});
    g.Memo1->SetCaret(1);
    g.Timer1Timer();
    Loaded();
    EXPECT_EQ(g.Memo1->SelStart(), 1);
}

TEST_F(WindowTest, ARacyRewriteOfTheSameSizeIsComparedOnceItsWindowHasPassed) {
    // Times a second ahead of the clock, so that the racy window outlasts any pause of a busy
    // machine; each one later than the one before.
    long step = 0;
    auto writeAhead = [&](const QByteArray& text) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        Write("a.log", text, now.tv_sec + 1, std::min(now.tv_nsec, 999'000'000L) + ++step);
    };
    Write("a.log", "AAAA\n", March2005);
    TForm1& f = Start({"a.log"});
    writeAhead("BBBB\n");
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "AAAA\n") << "the compare waits";
    // Ticks meanwhile wait too; the compare comes once the window has passed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Memo1->Text() == "BBBB\n"; }, 30000));

    // Written again while a compare waits: loaded at once, so a busy file is never put off.
    writeAhead("CCCC\n");
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "BBBB\n");
    writeAhead("DDDD\n");
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "DDDD\n");

    // An append is read at once, however recent.
    writeAhead("DDDD\nEEEE\n");
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "DDDD\nEEEE\n");
}

TEST_F(WindowTest, AWriterStormEndsWithTheFinalContentShown) {
    Write("storm.log", "0\n", std::nullopt);
    TForm1& f = Start({"storm.log"});
    const QByteArray path = QFile::encodeName(Path("storm.log"));
    const QByteArray tmp = QFile::encodeName(Path("storm.tmp"));
    std::atomic<bool> done{false};
    const QByteArray finalContent = "final line after the storm\n";
    std::thread writer([&] {
        for (int i = 0; i < 3000; ++i) {
            const QByteArray line = QByteArray::number(i) + " " + QByteArray(i % 97, 'x') + "\n";
            switch (i % 5) {
            case 0: WriteBytes(path, line); break;
            case 1: {
                const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    (void)!::write(fd, line.constData(), size_t(line.size()));
                    ::close(fd);
                }
                break;
            }
            case 2: (void)!::truncate(path.constData(), i % 13); break;
            case 3:
                WriteBytes(tmp, line);
                ::rename(tmp.constData(), path.constData());
                break;
            case 4:
                ::unlink(path.constData());
                WriteBytes(path, line);
                break;
            }
        }
        WriteBytes(path, finalContent);
        done = true;
    });
    int ticks = 0;
    while (!done) {
        try {
            f.Timer1Timer();
            Loaded();
        } catch (const std::exception& error) {
            errors.append(QString::fromUtf8(error.what()));
        }
        ++ticks;
    }
    writer.join();
    f.Timer1Timer();  // the first tick after the writer stopped
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), QString::fromUtf8(finalContent));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_GT(ticks, 0);
}

TEST_F(WindowTest, ANameThatIsNotUtf8IsWatchedShownAndRemembered) {
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/caf\xE9 \x93\xFA.log";
    WriteBytes(bytes, "odd name\n");
    const QString path = PathFromBytes(bytes);
    TForm1& f = Start({path});
    EXPECT_EQ(f.Memo1->Text(), "odd name\n");
    EXPECT_EQ(f.State().History[0], path);
    EXPECT_EQ(Panel1(), PathForDisplay(path));
    Close();
    TForm1& g = Start();
    EXPECT_EQ(PathToBytes(g.State().TargetFile), bytes);
    EXPECT_EQ(g.Memo1->Text(), "odd name\n");
}

TEST_F(WindowTest, RandomAndInvalidBytesLoadWithoutHarm) {
    QByteArray random(256 * 1024, '\0');
    quint32 seed = 12345;
    for (char& c : random) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    const QByteArray cases[] = {
        random,
        QByteArray("\xFF\xFF\x80\x80\xA0\xFD\xFE not utf-8, not cp932 \x81\x7F\xEF\n"),
        QByteArray("\xE3\x83", 2),  // a character cut short
        QByteArray(1000, '\r'),
    };
    for (const QByteArray& content : cases) {
        Write("bin.log", content);
        TForm1& f = Start({"bin.log"});
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_GE(f.Memo1->LineCount(), 1);
        f.Memo1->SelectAll();
        f.Memo1->SetCaret(f.Memo1->TextLength() / 2);
        EXPECT_LE(f.Memo1->SelStart(), f.Memo1->TextLength());
    }
}
