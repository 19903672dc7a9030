#include "ChangeCoalescer.h"
#include "ChangeNotifier.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <utility>

namespace {

constexpr int kPatienceMs = 5000;

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(ChangeCoalescer, AStormGivesOneCheckAtOnceAndOneAfterTheGap) {
    ChangeCoalescer coalescer(20, 20);
    QSignalSpy checks(&coalescer, &ChangeCoalescer::Check);
    for (int k = 0; k < 1000; ++k) coalescer.Notify();
    EXPECT_EQ(checks.count(), 1);
    EXPECT_TRUE(coalescer.Pending());
    ASSERT_TRUE(checks.wait(kPatienceMs));
    EXPECT_EQ(checks.count(), 2);
    EXPECT_FALSE(coalescer.Pending());
}

TEST(ChangeCoalescer, ASourceThatStoppedListeningIsCollectedAtEachGapsEnd) {
    ChangeCoalescer coalescer(20, 20);
    // The source's queue: what came while it did not listen.
    int queued = 0;
    coalescer.SetCollect([&] { return std::exchange(queued, 0) > 0; });
    QSignalSpy checks(&coalescer, &ChangeCoalescer::Check);
    QSignalSpy listen(&coalescer, &ChangeCoalescer::Listen);
    coalescer.Notify();
    EXPECT_TRUE(coalescer.Listening());  // a lone change keeps the source listening
    coalescer.Notify();
    EXPECT_FALSE(coalescer.Listening());
    ASSERT_TRUE(checks.wait(kPatienceMs));
    EXPECT_EQ(checks.count(), 2);
    EXPECT_FALSE(coalescer.Listening());  // still deaf: the storm may go on
    queued = 500;
    ASSERT_TRUE(checks.wait(kPatienceMs));
    EXPECT_EQ(checks.count(), 3);
    EXPECT_EQ(queued, 0);
    ASSERT_TRUE(listen.wait(kPatienceMs));
    EXPECT_EQ(checks.count(), 3);
    EXPECT_TRUE(coalescer.Listening());
    EXPECT_FALSE(coalescer.Pending());
}

// A storm that goes on is checked a longer gap apart; a quiet gap ends it, and the next burst
// starts at the short gap again. The gaps are far apart, so a late timer cannot blur them.
TEST(ChangeCoalescer, AStormThatGoesOnIsCheckedTheLongerGapApart) {
    constexpr int kGap = 10;
    constexpr int kStormGap = 60 * 1000;
    ChangeCoalescer coalescer(kGap, kStormGap);
    coalescer.SetCollect([] { return true; });  // a writer that never pauses
    QSignalSpy checks(&coalescer, &ChangeCoalescer::Check);
    coalescer.Notify();
    coalescer.Notify();
    for (int k = 0; k < ChangeCoalescer::kGapsBeforeStorm; ++k) ASSERT_TRUE(checks.wait(kPatienceMs));
    EXPECT_EQ(checks.count(), 1 + ChangeCoalescer::kGapsBeforeStorm);
    // The storm gap now runs: no check comes within many short gaps.
    EXPECT_FALSE(checks.wait(20 * kGap));
    EXPECT_FALSE(coalescer.Listening());

    // The writer pauses: the gap ends with nothing new, and a new burst is checked as before.
    ChangeCoalescer paused(kGap, kStormGap);
    bool writing = true;
    paused.SetCollect([&] { return writing; });
    QSignalSpy pausedChecks(&paused, &ChangeCoalescer::Check);
    QSignalSpy listen(&paused, &ChangeCoalescer::Listen);
    paused.Notify();
    paused.Notify();
    for (int k = 0; k < ChangeCoalescer::kGapsBeforeStorm - 1; ++k) ASSERT_TRUE(pausedChecks.wait(kPatienceMs));
    writing = false;
    ASSERT_TRUE(listen.wait(kPatienceMs));
    EXPECT_EQ(pausedChecks.count(), ChangeCoalescer::kGapsBeforeStorm);
    // Without the pause ending the storm, its next check would be a storm gap away.
    writing = true;
    paused.Notify();
    paused.Notify();
    const int burst = ChangeCoalescer::kGapsBeforeStorm + 1 + ChangeCoalescer::kGapsBeforeStorm;
    while (pausedChecks.count() < burst) ASSERT_TRUE(pausedChecks.wait(kPatienceMs));
}

TEST(ChangeCoalescer, ACancelledNotificationIsNotChecked) {
    ChangeCoalescer coalescer(60 * 1000, 60 * 1000);
    QSignalSpy checks(&coalescer, &ChangeCoalescer::Check);
    coalescer.Notify();
    coalescer.Notify();
    coalescer.Cancel();
    EXPECT_EQ(checks.count(), 1);
    EXPECT_FALSE(coalescer.Pending());
}

// How the watched file is changed, and whether the notification must see it.
struct ChangeCase {
    const char* name;
    void (*change)(const QString& path);
};

const ChangeCase kChanges[] = {
    {"append",
     [](const QString& path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::Append));
         file.write("more\n");
     }},
    {"rename over",
     [](const QString& path) {
         WriteFile(path + ".new", "replaced\n");
         ASSERT_EQ(std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
     }},
    {"delete", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }},
    {"re-create",
     [](const QString& path) {
         ASSERT_TRUE(QFile::remove(path));
         WriteFile(path, "again\n");
     }},
};

TEST(ChangeNotifier, EveryKindOfChangeIsReported) {
    for (const ChangeCase& c : kChanges) {
        QTemporaryDir dir;
        const QString path = dir.filePath("watched.log");
        WriteFile(path, "first\n");
        ChangeNotifier notifier;
        notifier.Watch(path);
        ASSERT_TRUE(notifier.Watching()) << c.name;
        QSignalSpy changed(&notifier, &ChangeNotifier::Changed);
        c.change(path);
        EXPECT_TRUE(changed.count() > 0 || changed.wait(kPatienceMs)) << c.name;
    }
}

std::optional<FileIdentity> IdentityOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return FileIdentity{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

TEST(ChangeNotifier, AFileThatTookTheNameIsWatchedAfterTheNextCheck) {
    // The check tells the notifier what it found, or the notifier looks itself.
    const std::function<void(ChangeNotifier&, const QString&)> checks[] = {
        [](ChangeNotifier& notifier, const QString& path) { notifier.Watch(path); },
        [](ChangeNotifier& notifier, const QString& path) { notifier.Seen(IdentityOf(path)); },
    };
    for (const auto& check : checks) {
        QTemporaryDir dir;
        const QString path = dir.filePath("watched.log");
        WriteFile(path, "first\n");
        ChangeNotifier notifier;
        notifier.Watch(path);
        kChanges[1].change(path);  // renamed over
        QSignalSpy changed(&notifier, &ChangeNotifier::Changed);
        ASSERT_TRUE(changed.wait(kPatienceMs));
        check(notifier, path);
        // Let the folder's own events of the rename pass first.
        while (changed.wait(100)) {}
        changed.clear();
        kChanges[0].change(path);  // a write to the new file, which the folder's watch does not report
        EXPECT_TRUE(changed.count() > 0 || changed.wait(kPatienceMs));
    }
}

TEST(ChangeNotifier, OtherEntriesOfTheFolderAreNoChange) {
    QTemporaryDir dir;
    const QString path = dir.filePath("watched.log");
    WriteFile(path, "first\n");
    ChangeNotifier notifier;
    notifier.Watch(path);
    QSignalSpy changed(&notifier, &ChangeNotifier::Changed);
    WriteFile(dir.filePath("other.log"), "other\n");
    ASSERT_TRUE(QFile::remove(dir.filePath("other.log")));
    EXPECT_FALSE(changed.wait(200));
    kChanges[0].change(path);
    EXPECT_TRUE(changed.count() > 0 || changed.wait(kPatienceMs));
}

TEST(ChangeNotifier, AStormIsCheckedAtMostOnceAGapAndAfterItsLastWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("watched.log");
    WriteFile(path, "");
    ChangeNotifier notifier;
    notifier.Watch(path);
    QSignalSpy changed(&notifier, &ChangeNotifier::Changed);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append | QIODevice::Unbuffered));
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < 3000; ++k) {
        file.write("line\n");
        if (k % 50 == 0) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const qint64 stormMs = clock.elapsed();
    // A check after the last write: it comes within a gap, and no later one without a write.
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_FALSE(changed.wait(200));
    EXPECT_LE(changed.count(), 2 + (stormMs + clock.elapsed()) / 20 + 1);
}

TEST(ChangeNotifier, ARefusedWatchLeavesNothingWatchedAndSaysNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("watched.log");
    WriteFile(path, "first\n");
    ChangeNotifier notifier;
    notifier.Watch(path);
    ASSERT_TRUE(notifier.Watching());
    notifier.SetAddPath([](int, const QByteArray&, std::uint32_t) { return -1; });
    EXPECT_FALSE(notifier.Watching());
    notifier.Watch(path);
    EXPECT_FALSE(notifier.Watching());
}

TEST(ChangeNotifier, StoppedItWatchesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("watched.log");
    WriteFile(path, "first\n");
    ChangeNotifier notifier;
    notifier.Watch(path);
    notifier.Stop();
    EXPECT_FALSE(notifier.Watching());
    notifier.Watch(QString());
    EXPECT_FALSE(notifier.Watching());
}

}  // namespace
