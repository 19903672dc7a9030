#include "ChangeCoalescer.h"
#include "ChangeNotifier.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int kPatienceMs = 5000;

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A clock moved by hand: a wait ends when the test moves the clock past it, so what happens
// within a gap, and that nothing does, is exact however busy the machine.
class ManualGapClock : public GapClock {
public:
    qint64 NowMs() const override { return now_; }
    void Start(int ms) override { due_ = now_ + ms; }
    void Stop() override { due_.reset(); }
    bool Running() const override { return due_.has_value(); }

    // Moves the clock ms on, ending each wait that falls due on the way, at its time.
    void Advance(qint64 ms) {
        const qint64 end = now_ + ms;
        while (due_ && *due_ <= end) {
            now_ = *std::exchange(due_, std::nullopt);
            End();
        }
        now_ = end;
    }

private:
    qint64 now_ = 1000;
    std::optional<qint64> due_;
};

constexpr int kGap = 20;
constexpr int kStormGap = 40;

// A coalescer on a clock the test holds.
struct Coalescer {
    Coalescer() {
        auto owned = std::make_unique<ManualGapClock>();
        clock = owned.get();
        coalescer = std::make_unique<ChangeCoalescer>(kGap, kStormGap, nullptr, std::move(owned));
    }
    ManualGapClock* clock = nullptr;
    std::unique_ptr<ChangeCoalescer> coalescer;
};

TEST(ChangeCoalescer, AStormGivesOneCheckAtOnceAndOneAfterTheGap) {
    Coalescer c;
    QSignalSpy checks(c.coalescer.get(), &ChangeCoalescer::Check);
    QSignalSpy listen(c.coalescer.get(), &ChangeCoalescer::Listen);
    for (int k = 0; k < 1000; ++k) c.coalescer->Notify();
    EXPECT_EQ(checks.count(), 1);
    EXPECT_TRUE(c.coalescer->Pending());
    c.clock->Advance(kGap - 1);
    EXPECT_EQ(checks.count(), 1);
    c.clock->Advance(1);
    EXPECT_EQ(checks.count(), 2);
    EXPECT_FALSE(c.coalescer->Pending());
    // The gap after that check ends with nothing new: the source listens again, and no check.
    c.clock->Advance(kGap);
    EXPECT_EQ(listen.count(), 1);
    c.clock->Advance(60 * 1000);
    EXPECT_EQ(checks.count(), 2);
    // The first change after a quiet spell is checked at once again.
    c.coalescer->Notify();
    EXPECT_EQ(checks.count(), 3);
}

TEST(ChangeCoalescer, ANotificationAfterALoneCheckWaitsOnlyForTheRestOfTheGap) {
    Coalescer c;
    QSignalSpy checks(c.coalescer.get(), &ChangeCoalescer::Check);
    c.coalescer->Notify();
    c.clock->Advance(15);
    c.coalescer->Notify();
    EXPECT_EQ(checks.count(), 1);
    c.clock->Advance(kGap - 15 - 1);
    EXPECT_EQ(checks.count(), 1);
    c.clock->Advance(1);
    EXPECT_EQ(checks.count(), 2);
}

TEST(ChangeCoalescer, ASourceThatStoppedListeningIsCollectedAtEachGapsEnd) {
    Coalescer c;
    // The source's queue: what came while it did not listen.
    int queued = 0;
    c.coalescer->SetCollect([&] { return std::exchange(queued, 0) > 0; });
    QSignalSpy checks(c.coalescer.get(), &ChangeCoalescer::Check);
    QSignalSpy listen(c.coalescer.get(), &ChangeCoalescer::Listen);
    c.coalescer->Notify();
    EXPECT_TRUE(c.coalescer->Listening());  // a lone change keeps the source listening
    c.coalescer->Notify();
    EXPECT_FALSE(c.coalescer->Listening());
    c.clock->Advance(kGap);
    EXPECT_EQ(checks.count(), 2);
    EXPECT_FALSE(c.coalescer->Listening());  // still deaf: the storm may go on
    queued = 500;
    c.clock->Advance(kGap);
    EXPECT_EQ(checks.count(), 3);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(listen.count(), 0);
    c.clock->Advance(kGap);
    EXPECT_EQ(listen.count(), 1);
    EXPECT_EQ(checks.count(), 3);
    EXPECT_TRUE(c.coalescer->Listening());
    EXPECT_FALSE(c.coalescer->Pending());
}

// A storm that goes on is checked a longer gap apart; a quiet gap ends it, and the next burst
// starts at the short gap again.
TEST(ChangeCoalescer, AStormThatGoesOnIsCheckedTheLongerGapApart) {
    Coalescer c;
    c.coalescer->SetCollect([] { return true; });  // a writer that never pauses
    QSignalSpy checks(c.coalescer.get(), &ChangeCoalescer::Check);
    c.coalescer->Notify();
    c.coalescer->Notify();
    for (int k = 1; k <= ChangeCoalescer::kGapsBeforeStorm; ++k) {
        c.clock->Advance(kGap);
        EXPECT_EQ(checks.count(), 1 + k) << k;
    }
    // The storm gap now runs: no check within it, one at its end.
    c.clock->Advance(kStormGap - 1);
    EXPECT_EQ(checks.count(), 1 + ChangeCoalescer::kGapsBeforeStorm);
    EXPECT_FALSE(c.coalescer->Listening());
    c.clock->Advance(1);
    EXPECT_EQ(checks.count(), 2 + ChangeCoalescer::kGapsBeforeStorm);

    // The writer pauses: the gap ends with nothing new, and a new burst is checked as before.
    Coalescer paused;
    bool writing = true;
    paused.coalescer->SetCollect([&] { return writing; });
    QSignalSpy pausedChecks(paused.coalescer.get(), &ChangeCoalescer::Check);
    QSignalSpy listen(paused.coalescer.get(), &ChangeCoalescer::Listen);
    paused.coalescer->Notify();
    paused.coalescer->Notify();
    paused.clock->Advance((ChangeCoalescer::kGapsBeforeStorm - 1) * kGap);
    EXPECT_EQ(pausedChecks.count(), ChangeCoalescer::kGapsBeforeStorm);
    writing = false;
    paused.clock->Advance(kGap);
    EXPECT_EQ(listen.count(), 1);
    EXPECT_EQ(pausedChecks.count(), ChangeCoalescer::kGapsBeforeStorm);
    // Without the pause ending the storm, its next check would be a storm gap away.
    writing = true;
    paused.coalescer->Notify();
    paused.coalescer->Notify();
    EXPECT_EQ(pausedChecks.count(), ChangeCoalescer::kGapsBeforeStorm + 1);
    paused.clock->Advance(kGap);
    EXPECT_EQ(pausedChecks.count(), ChangeCoalescer::kGapsBeforeStorm + 2);
}

TEST(ChangeCoalescer, ACancelledNotificationIsNotChecked) {
    Coalescer c;
    QSignalSpy checks(c.coalescer.get(), &ChangeCoalescer::Check);
    QSignalSpy listen(c.coalescer.get(), &ChangeCoalescer::Listen);
    c.coalescer->Notify();
    c.coalescer->Notify();
    c.coalescer->Cancel();
    EXPECT_FALSE(c.coalescer->Pending());
    EXPECT_TRUE(c.coalescer->Listening());
    c.clock->Advance(60 * 1000);
    EXPECT_EQ(checks.count(), 1);
    EXPECT_EQ(listen.count(), 0);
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

// A notifier on a clock the test holds.
struct Notifier {
    Notifier() {
        auto owned = std::make_unique<ManualGapClock>();
        clock = owned.get();
        notifier = std::make_unique<ChangeNotifier>(nullptr, std::move(owned));
    }
    ManualGapClock* clock = nullptr;
    std::unique_ptr<ChangeNotifier> notifier;
};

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
        Notifier n;
        n.notifier->Watch(path);
        kChanges[1].change(path);  // renamed over
        QSignalSpy changed(n.notifier.get(), &ChangeNotifier::Changed);
        ASSERT_TRUE(changed.wait(kPatienceMs));
        check(*n.notifier, path);
        // The folder's own events of the rename are read and checked, and the gaps run out.
        QCoreApplication::processEvents();
        n.clock->Advance(10 * kStormGap);
        changed.clear();
        kChanges[0].change(path);  // a write to the new file, which the folder's watch does not report
        EXPECT_TRUE(changed.count() > 0 || changed.wait(kPatienceMs));
    }
}

// Another entry of the folder changes; once a probe that watches that entry has seen it, the
// notifier has read its own events of it too, and they were no change.
TEST(ChangeNotifier, OtherEntriesOfTheFolderAreNoChange) {
    QTemporaryDir dir;
    const QString path = dir.filePath("watched.log");
    const QString other = dir.filePath("other.log");
    WriteFile(path, "first\n");
    Notifier n;
    n.notifier->Watch(path);
    ChangeNotifier probe;
    probe.Watch(other);
    QSignalSpy changed(n.notifier.get(), &ChangeNotifier::Changed);
    QSignalSpy probed(&probe, &ChangeNotifier::Changed);
    WriteFile(other, "other\n");
    ASSERT_TRUE(QFile::remove(other));
    ASSERT_TRUE(probed.wait(kPatienceMs));
    QCoreApplication::processEvents();
    n.clock->Advance(10 * kStormGap);
    EXPECT_EQ(changed.count(), 0);
    kChanges[0].change(path);
    EXPECT_TRUE(changed.count() > 0 || changed.wait(kPatienceMs));
}

// A storm of writes: one check at its first write, the rest read at the gap's end and checked
// once, after the last write; then nothing more, however long the clock runs.
TEST(ChangeNotifier, AStormIsCheckedAtMostOnceAGapAndAfterItsLastWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("watched.log");
    WriteFile(path, "");
    Notifier n;
    n.notifier->Watch(path);
    std::vector<qint64> sizesChecked;
    QObject::connect(n.notifier.get(), &ChangeNotifier::Changed, n.notifier.get(),
                     [&] { sizesChecked.push_back(QFileInfo(path).size()); });
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append | QIODevice::Unbuffered));
    file.write("line\n");
    QSignalSpy changed(n.notifier.get(), &ChangeNotifier::Changed);
    ASSERT_TRUE(changed.wait(kPatienceMs));
    for (int k = 1; k < 3000; ++k) {
        file.write("line\n");
        if (k % 50 == 0) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(sizesChecked.size(), 1u);
    n.clock->Advance(kGap);
    ASSERT_EQ(sizesChecked.size(), 2u);
    EXPECT_EQ(sizesChecked.back(), 3000 * 5);
    n.clock->Advance(60 * 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(sizesChecked.size(), 2u);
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
