#include "ChangeCoalescer.h"
#include "ChangeNotifier.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kPatienceMs = 5000;

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(ChangeCoalescer, AStormGivesOneCheckAtOnceAndOneAfterTheGap) {
    ChangeCoalescer coalescer(20);
    QSignalSpy checks(&coalescer, &ChangeCoalescer::Check);
    for (int k = 0; k < 1000; ++k) coalescer.Notify();
    EXPECT_EQ(checks.count(), 1);
    EXPECT_TRUE(coalescer.Pending());
    ASSERT_TRUE(checks.wait(kPatienceMs));
    EXPECT_EQ(checks.count(), 2);
    EXPECT_FALSE(coalescer.Pending());
}

TEST(ChangeCoalescer, ACancelledNotificationIsNotChecked) {
    ChangeCoalescer coalescer(60 * 1000);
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

TEST(ChangeNotifier, AFileThatTookTheNameIsWatchedAfterTheNextCheck) {
    QTemporaryDir dir;
    const QString path = dir.filePath("watched.log");
    WriteFile(path, "first\n");
    ChangeNotifier notifier;
    notifier.Watch(path);
    kChanges[1].change(path);  // renamed over
    QSignalSpy changed(&notifier, &ChangeNotifier::Changed);
    ASSERT_TRUE(changed.wait(kPatienceMs));
    notifier.Watch(path);  // as after the check
    // Let the folder's own events of the rename pass first.
    while (changed.wait(100)) {}
    changed.clear();
    kChanges[0].change(path);  // a write to the new file, which the folder's watch does not report
    EXPECT_TRUE(changed.count() > 0 || changed.wait(kPatienceMs));
}

TEST(ChangeNotifier, ARefusedWatchLeavesNothingWatchedAndSaysNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("watched.log");
    WriteFile(path, "first\n");
    ChangeNotifier notifier;
    notifier.Watch(path);
    ASSERT_TRUE(notifier.Watching());
    notifier.SetAddPath([](QFileSystemWatcher&, const QString&) { return false; });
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
