/*
 * Tests an archive unpacker that, given a watched path and its file signature, either returns a
 * target to read at once or starts unpacking into a scratch file and emits Unpacked when done. The
 * fixture points XDG_RUNTIME_DIR at a temporary folder, so scratch files can be counted by their
 * "kelmora-unpacked.*" names, and waits on a bounded event loop. The cases cover telling an
 * archive by its content and re-unpacking after rotation. They also cover removal on destruction
 * and on Release, cut-short archives and a size limit. UnpackArchive is called directly with an
 * injected free-space probe.
 */
#include "ArchiveUnpacker.h"

#include "Errors.h"
#include "Messages.h"
#include "OwnedDescriptor.h"
#include "PathCodec.h"
#include "ScratchFiles.h"

#include "common/Compressed.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace {

// The message of the KelmoraError that call raises; empty when it raises none.
QString Message(const std::function<void()>& call) {
    // Only KelmoraError is caught; any other exception still fails the test.
    try {
        call();
    } catch (const KelmoraError& error) {
        return error.Message();
    }
    return {};
}

class ArchiveUnpackerTest : public ::testing::Test {
protected:
    // An application object is needed for the event loop and timer used while waiting; it is made
    // once per process and never deleted.
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            // Static because the application keeps argc and argv for as long as it lives.
            static int argc = 1;
            static char name[] = "kelmora_document_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    // The previous value is saved so TearDown can put back exactly what was there, or unset it
    // when there was none.
    void SetUp() override {
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        if (saved) savedRuntime_ = QByteArray(saved);
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path()).constData(), 1);
    }

    void TearDown() override {
        if (savedRuntime_) {
            setenv("XDG_RUNTIME_DIR", savedRuntime_->constData(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // The scratch files in the scratch folder.
    QStringList ScratchFiles() const { return QDir(scratch.path()).entryList({"kelmora-unpacked.*"}, QDir::Files); }

    // The signature from a fresh stat, so a renamed or rewritten file is seen as changed.
    FileSignature Seen(const QString& path) const { return StatWatchedFile(path)->signature; }

    // Target for path, waiting for the unpacking when one starts (bounded, so a bug cannot hang
    // the suite).
    std::optional<ReadTarget> TargetAfterUnpacking(const QString& path) {
        // A target at once means the file can be read as it is, or its unpacked text is ready;
        // none means unpacking has just started.
        std::optional<ReadTarget> target = unpacker.Target(path, Seen(path));
        if (target) return target;
        QEventLoop loop;
        // The 30-second timer only bounds the wait: on timeout the second Target call can still be
        // empty, and the caller's ASSERT fails instead of hanging.
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&unpacker, &ArchiveUnpacker::Unpacked, &loop, &QEventLoop::quit);
        bound.start(30000);
        loop.exec();
        // Asked again after Unpacked, Target gives the finished text or raises the error that
        // unpacking met.
        return unpacker.Target(path, Seen(path));
    }

    static QByteArray ReadBack(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    QTemporaryDir scratch;
    ArchiveUnpacker unpacker;

private:
    std::optional<QByteArray> savedRuntime_;
};

// UnpackArchive over files of the test's folder.
UnpackResult Unpack(const QString& archive, const QString& into, const UnpackOptions& options) {
    // The output is opened with truncation so each case starts from an empty file; "/scratch" is
    // only the folder name put in messages, as checked through ArchiveNoRoomText.
    OwnedDescriptor in(::open(PathToBytes(archive).constData(), O_RDONLY | O_CLOEXEC));
    OwnedDescriptor out(::open(PathToBytes(into).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    return UnpackArchive(archive, in.Get(), QFileInfo(archive).size(), ArchiveFormat::Gzip, out.Get(), "/scratch",
                         options);
}

}  // namespace

TEST_F(ArchiveUnpackerTest, AnArchiveIsReadThroughItsUnpackedTextTellingItByContentNotName) {
    const QByteArray text = SampleLog(300'000);
    const QString named = WriteTestFile(folder, "syslog.log", Compressed(ArchiveFormat::Gzip, text));
    const QString plain = WriteTestFile(folder, "notes.gz", "plain text in a file named .gz\n");

    const std::optional<ReadTarget> target = TargetAfterUnpacking(named);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->format, ArchiveFormat::Gzip);
    EXPECT_TRUE(target->path.startsWith(scratch.path() + "/kelmora-unpacked."));
    EXPECT_EQ(target->size, text.size());
    EXPECT_EQ(ReadBack(target->path), text);
    EXPECT_EQ(unpacker.Format(), ArchiveFormat::Gzip);
    EXPECT_TRUE(unpacker.Note().isEmpty());

    // Another file watched: its own bytes are read, and the unpacked text is gone.
    const std::optional<ReadTarget> other = TargetAfterUnpacking(plain);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->path, plain);
    EXPECT_EQ(other->format, ArchiveFormat::None);
    EXPECT_TRUE(ScratchFiles().isEmpty());
}

TEST_F(ArchiveUnpackerTest, AChangedArchiveIsUnpackedAnewItsOldTextRemovedFirst) {
    const QString path = WriteTestFile(folder, "syslog.2.gz", Compressed(ArchiveFormat::Gzip, "old\n"));
    const std::optional<ReadTarget> first = TargetAfterUnpacking(path);
    ASSERT_TRUE(first);
    // The same archive as seen: its text, no second unpacking.
    EXPECT_EQ(unpacker.Target(path, Seen(path))->path, first->path);

    // Rotation puts a newer archive under the name.
    const QString newer = WriteTestFile(folder, "newer", Compressed(ArchiveFormat::Xz, "new\nlines\n"));
    ASSERT_EQ(::rename(PathToBytes(newer).constData(), PathToBytes(path).constData()), 0);
    // The new signature makes Target start over: no target, the old text already deleted, and the
    // one scratch file is the new one being made.
    EXPECT_FALSE(unpacker.Target(path, Seen(path)));
    EXPECT_FALSE(QFile::exists(first->path));
    EXPECT_EQ(ScratchFiles().size(), 1);
    const std::optional<ReadTarget> second = TargetAfterUnpacking(path);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->format, ArchiveFormat::Xz);
    EXPECT_EQ(ReadBack(second->path), "new\nlines\n");
}

TEST_F(ArchiveUnpackerTest, TheUnpackedTextGoesWithTheUnpackerAndWithRelease) {
    const QString path = WriteTestFile(folder, "a.zst", Compressed(ArchiveFormat::Zstd, "text\n"));
    {
        ArchiveUnpacker own;
        // The scratch file exists as soon as Target returns, before unpacking is finished.
        EXPECT_FALSE(own.Target(path, Seen(path)));
        EXPECT_EQ(ScratchFiles().size(), 1);
        // Gone at once, even while it is being made.
    }
    EXPECT_TRUE(ScratchFiles().isEmpty());
    ASSERT_TRUE(TargetAfterUnpacking(path));
    unpacker.Release();
    EXPECT_TRUE(ScratchFiles().isEmpty());
    EXPECT_EQ(unpacker.Format(), ArchiveFormat::None);
}

TEST_F(ArchiveUnpackerTest, AnArchiveCutShortShowsWhatCameBeforeTheCutWithANote) {
    const QByteArray text = SampleLog(400'000);
    const QByteArray archive = Compressed(ArchiveFormat::Gzip, text);
    const QString path = WriteTestFile(folder, "cut.gz", archive.left(archive.size() / 2));
    const std::optional<ReadTarget> target = TargetAfterUnpacking(path);
    ASSERT_TRUE(target);
    const QByteArray got = ReadBack(target->path);
    EXPECT_GT(got.size(), 0);
    EXPECT_TRUE(text.startsWith(got));
    EXPECT_EQ(unpacker.Note(), ArchiveEndedEarlyText(path, ArchiveTruncatedReason()));
    EXPECT_TRUE(unpacker.Note().contains(path));
}

TEST_F(ArchiveUnpackerTest, AnArchivePastTheLimitIsRefusedAsTooLargeAndLeavesNothing) {
    // Four megabytes of zeros pack into a few kilobytes: a bomb in miniature.
    const QString path = WriteTestFile(folder, "bomb.gz", Compressed(ArchiveFormat::Gzip, QByteArray(4 << 20, '\0')));
    // A 1 MiB limit against 4 MiB of unpacked zeros.
    unpacker.SetLimit(qint64(1) << 20);
    EXPECT_FALSE(unpacker.Target(path, Seen(path)));
    // The refusal comes out as a KelmoraError thrown by the later Target call inside
    // TargetAfterUnpacking.
    EXPECT_EQ(Message([&] { TargetAfterUnpacking(path); }), TooLargeErrorText());
    EXPECT_TRUE(ScratchFiles().isEmpty());
    // Refused once; asked again (a reload), it is tried again.
    EXPECT_FALSE(unpacker.Target(path, Seen(path)));
}

TEST_F(ArchiveUnpackerTest, TheFreeSpaceIsCheckedBeforeAndWhileWriting) {
    const QString path = WriteTestFile(folder, "big.gz", Compressed(ArchiveFormat::Gzip, SampleLog(20 << 20)));
    const QString into = folder.filePath("out");
    struct Case {
        std::vector<qint64> free;  // what each look at the free space finds
        UnpackOutcome outcome;
        bool someWritten;
    };
    const Case cases[] = {
        {{kScratchReserve - 1}, UnpackOutcome::Failed, false},
        {{kScratchReserve * 4, kScratchReserve - 1}, UnpackOutcome::EndedEarly, true},
        {{kScratchReserve * 4}, UnpackOutcome::Whole, true},
    };
    for (const Case& c : cases) {
        std::size_t looks = 0;
        UnpackOptions options;
        // Each look takes the next value and the last one repeats: in the middle case the first
        // look finds four reserves, so writing starts, and a later look finds one byte short, so
        // it stops with some text kept.
        options.freeSpace = [&](int) -> std::optional<qint64> { return c.free[std::min(looks++, c.free.size() - 1)]; };
        const UnpackResult result = Unpack(path, into, options);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.bytes > 0, c.someWritten);
        // The file on disk holds exactly the bytes the result reports, including none when the
        // first check refuses.
        EXPECT_EQ(QFileInfo(into).size(), result.bytes);
        if (c.outcome != UnpackOutcome::Whole) {
            EXPECT_TRUE(result.text.contains(ArchiveNoRoomText("/scratch")));
        }
    }
}
