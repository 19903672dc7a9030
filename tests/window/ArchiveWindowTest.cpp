#include "WindowFixture.h"

#include "ArchiveUnpacker.h"
#include "Messages.h"

#include "common/Compressed.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <cstdio>
#include <cstdlib>

namespace {

// The window with its scratch folder in a temporary directory of the test.
class ArchiveWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        if (saved) savedRuntime_ = QByteArray(saved);
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path()).constData(), 1);
    }
    void TearDown() override {
        WindowTest::TearDown();
        if (savedRuntime_) {
            setenv("XDG_RUNTIME_DIR", savedRuntime_->constData(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    QStringList ScratchFiles() const { return QDir(scratch.path()).entryList({"kelmora-unpacked.*"}, QDir::Files); }

    // Waits until the unpacking under way has ended and the window has loaded what it made.
    // Waits for the load that tells the archive by its first bytes, then for its unpacking.
    void WaitForUnpacking(TForm1& f) {
        Loaded();
        if (!f.Archive1->IsUnpacking()) return;
        QSignalSpy unpacked(f.Archive1, &ArchiveUnpacker::Unpacked);
        ASSERT_TRUE(unpacked.wait(30000));
    }

    QTemporaryDir scratch;

private:
    std::optional<QByteArray> savedRuntime_;
};

}  // namespace

TEST_F(ArchiveWindowTest, ARotatedLogOpensAsTheTextItHoldsUnderTheArchivesOwnName) {
    struct Case {
        ArchiveFormat format;
        QString name;
        QString encoding;
    };
    const Case cases[] = {
        {ArchiveFormat::Gzip, "syslog.2.gz", "&Encoding : UTF-8 (gzip)"},
        {ArchiveFormat::Xz, "syslog.3.xz", "&Encoding : UTF-8 (xz)"},
        {ArchiveFormat::Bzip2, "syslog.4.bz2", "&Encoding : UTF-8 (bzip2)"},
        {ArchiveFormat::Zstd, "syslog.5.zst", "&Encoding : UTF-8 (zstd)"},
        // Told by its bytes: a gzip named .log opens as its text too.
        {ArchiveFormat::Gzip, "messages.log", "&Encoding : UTF-8 (gzip)"},
    };
    const QByteArray text = "Dec 17 09:00:01 host cron: 起動しました\nDec 17 09:00:02 host cron: done\n";
    for (const Case& c : cases) {
        const QString path = Write(c.name, Compressed(c.format, text));
        TForm1& f = Start({path});
        WaitForUnpacking(f);
        Loaded();
        EXPECT_EQ(f.Memo1->Text(), QString::fromUtf8(text)) << c.name.toStdString();
        EXPECT_EQ(f.mnuEncodingInUse->text(), c.encoding);
        EXPECT_EQ(f.mnuFileName->title(), "&FileName : " + c.name);
        EXPECT_EQ(f.mnuFilePath->text(), "&Path : " + path);
        EXPECT_EQ(Panel1(), path);
        EXPECT_EQ(f.mnuLine->text(), "&LinesCount : 2行");
        EXPECT_FALSE(f.StatusPanel2->isVisibleTo(&f));
        EXPECT_EQ(ScratchFiles().size(), 1);
        Close();
        // No unpacked text outlives the window.
        EXPECT_TRUE(ScratchFiles().isEmpty());
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ArchiveWindowTest, APlainFileNamedLikeAnArchiveStaysPlain) {
    const QString path = Write("notes.gz", "just text\n");
    TForm1& f = Start({path});
    EXPECT_FALSE(f.Archive1->IsUnpacking());
    EXPECT_EQ(f.Memo1->Text(), "just text\n");
    EXPECT_EQ(f.mnuEncodingInUse->text(), "&Encoding : UTF-8");
    EXPECT_TRUE(ScratchFiles().isEmpty());
}

TEST_F(ArchiveWindowTest, ANewerArchiveUnderTheNameIsShownAndTheOldTextRemoved) {
    const QString path = Write("syslog.2.gz", Compressed(ArchiveFormat::Gzip, "older\n"));
    TForm1& f = Start({path});
    WaitForUnpacking(f);
    Loaded();
    ASSERT_EQ(f.Memo1->Text(), "older\n");
    const QStringList before = ScratchFiles();
    ASSERT_EQ(before.size(), 1);

    // logrotate moves the next archive over it: another file, another time.
    Write("rotated", Compressed(ArchiveFormat::Gzip, "newer\nlines\n"), March2005 + 86400);
    ASSERT_EQ(std::rename(QFile::encodeName(Path("rotated")).constData(), QFile::encodeName(path).constData()), 0);
    // Counted, not caught under way: the tick's look and the load both run off the GUI thread, and
    // a small archive is unpacked before the test looks.
    int unpackings = 0;
    QObject::connect(f.Archive1, &ArchiveUnpacker::Unpacked, &f, [&] { ++unpackings; });
    f.Timer1Timer();
    Loaded();
    EXPECT_FALSE(ScratchFiles().contains(before.first()));
    WaitForUnpacking(f);
    Loaded();
    EXPECT_EQ(unpackings, 1);
    EXPECT_EQ(f.Memo1->Text(), "newer\nlines\n");
    EXPECT_EQ(Panel0(), "2005/03/15 09:05:08");
    EXPECT_EQ(ScratchFiles().size(), 1);
    // Nothing changed since: the next tick leaves the text and its scratch file alone.
    const QStringList now = ScratchFiles();
    f.Timer1Timer();
    Loaded();
    EXPECT_FALSE(f.Archive1->IsUnpacking());
    EXPECT_EQ(ScratchFiles(), now);
}

TEST_F(ArchiveWindowTest, AnotherFileOrTheArchiveGoneRemovesTheUnpackedText) {
    const QString archive = Write("syslog.2.gz", Compressed(ArchiveFormat::Gzip, "archived\n"));
    const QString plain = Write("syslog", "live\n");
    TForm1& f = Start({archive});
    WaitForUnpacking(f);
    Loaded();
    ASSERT_EQ(ScratchFiles().size(), 1);
    openAnswer = plain;
    f.mnuOpenClick();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "live\n");
    EXPECT_EQ(f.mnuEncodingInUse->text(), "&Encoding : UTF-8");
    EXPECT_TRUE(ScratchFiles().isEmpty());

    openAnswer = archive;
    f.mnuOpenClick();
    Loaded();
    WaitForUnpacking(f);
    Loaded();
    ASSERT_EQ(ScratchFiles().size(), 1);
    ASSERT_EQ(std::remove(QFile::encodeName(archive).constData()), 0);
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "");
    EXPECT_TRUE(ScratchFiles().isEmpty());
}

TEST_F(ArchiveWindowTest, ACutArchiveShowsWhatCouldBeUnpackedAndSaysSoInTheStatusBar) {
    const QByteArray text = SampleLog(200'000);
    const QByteArray archive = Compressed(ArchiveFormat::Gzip, text);
    const QString path = Write("syslog.2.gz", archive.left(archive.size() / 2));
    TForm1& f = Start({path});
    WaitForUnpacking(f);
    Loaded();
    EXPECT_GT(f.Memo1->LineCount(), 1);
    EXPECT_TRUE(f.StatusPanel2->isVisibleTo(&f));
    EXPECT_EQ(f.StatusPanel2->text(), ArchiveEndedEarlyText(path, ArchiveTruncatedReason()));
    EXPECT_TRUE(errors.isEmpty());

    // The whole archive written in its place: the note goes.
    Write("syslog.2.gz", archive, March2005 + 60);
    f.Timer1Timer();
    Loaded();
    WaitForUnpacking(f);
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), QString::fromUtf8(text));
    EXPECT_FALSE(f.StatusPanel2->isVisibleTo(&f));
}

TEST_F(ArchiveWindowTest, AnArchivePastTheLimitIsRefusedWithTheTooLargeMessage) {
    const QString path = Write("bomb.gz", Compressed(ArchiveFormat::Gzip, QByteArray(2 << 20, 'A')));
    Write("small.log", "small\n");
    TForm1& f = Start({Path("small.log")});
    f.Archive1->SetLimit(qint64(1) << 20);
    openAnswer = path;
    f.mnuOpenClick();
    WaitForUnpacking(f);
    EXPECT_EQ(errors, QStringList{ErrorBoxText(TooLargeErrorText())});
    EXPECT_TRUE(ScratchFiles().isEmpty());
    // Not tried again by the poll while the archive stays as it is.
    f.Timer1Timer();
    Loaded();
    EXPECT_FALSE(f.Archive1->IsUnpacking());
}

TEST_F(ArchiveWindowTest, ALargeArchiveIsUnpackedThenIndexedOffTheGuiThread) {
    // Past the size read on the spot: the unpacked text goes to the loader's thread as well.
    QByteArray text;
    for (int line = 0; text.size() < (20 << 20); ++line)
        text += "Dec 17 09:00:00 line " + QByteArray::number(line) + "\n";
    const QString path = Write("big.log.zst", Compressed(ArchiveFormat::Zstd, text));
    TForm1& f = Start({path});
    QSignalSpy loaded(f.Loader1, &DocumentLoader::Finished);
    WaitForUnpacking(f);
    ASSERT_TRUE(f.Loader1->IsLoading());
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_EQ(f.Memo1->LineCount(), text.count('\n'));
    EXPECT_EQ(f.mnuEncodingInUse->text(), "&Encoding : UTF-8 (zstd)");
    EXPECT_TRUE(errors.isEmpty());
    // The same archive at the next tick: nothing is unpacked or read again.
    Tick(f);
    EXPECT_FALSE(f.Archive1->IsUnpacking());
    EXPECT_FALSE(f.Loader1->IsLoading());
}
