/*
 * Checks the time-stamp text and status of watched files, and lexical path expansion. The fixture
 * fixes the time zone to UTC in SetUp. Touch writes a one-byte file in a temporary folder and sets
 * both its access and modification times, to the nanosecond, with utimensat.
 */
#include "FileSignature.h"
#include "FullPath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

namespace {

// Fixed zone, so local times are the same on every machine.
class FileSignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // tzset makes the C library read TZ again; setenv alone need not change what local-time
        // conversion uses.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    QString Touch(const QString& name, std::time_t seconds, long nanoseconds = 0) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        return path;
    }
    QTemporaryDir dir;
};

// 2005-03-14 09:05:08 UTC.
constexpr std::time_t March2005 = 1110791108;

}  // namespace

TEST_F(FileSignatureTest, TextIsLocalTimeInTwoSecondSteps) {
    struct Case {
        std::time_t seconds;
        const char* text;
    };
    // Odd seconds round down to the step below: March2005 + 1 gives the same text as March2005,
    // and + 2 gives the next step.
    const Case cases[] = {
        {March2005, "2005/03/14 09:05:08"},     {March2005 + 1, "2005/03/14 09:05:08"},
        {March2005 + 2, "2005/03/14 09:05:10"}, {315532800, "1980/01/01 00:00:00"},
        {4354819199, "2107/12/31 23:59:58"},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeStampText(c.seconds), QString(c.text)) << c.text;

    // JST-9 is a POSIX zone nine hours ahead of UTC, so 09:05:08 reads as 18:05:08.
    setenv("TZ", "JST-9", 1);
    tzset();
    EXPECT_EQ(TimeStampText(March2005), QString("2005/03/14 18:05:08"));
}

TEST_F(FileSignatureTest, TimesOutsideThePackedRangeDoNotExist) {
    // One second before the lowest step, and one past the highest, give no text, and a file
    // carrying such a time counts as not existing.
    EXPECT_FALSE(TimeStampText(315532799));   // 1979/12/31 23:59:59
    EXPECT_FALSE(TimeStampText(4354819200));  // 2108/01/01
    EXPECT_FALSE(WatchedFileExists(Touch("old.txt", 315532799)));
    EXPECT_FALSE(WatchedFileExists(Touch("future.txt", 4354819200)));
}

TEST_F(FileSignatureTest, ExistenceNeedsANonFolderEntry) {
    const QString file = Touch("a.txt", March2005);
    EXPECT_TRUE(WatchedFileExists(file));
    EXPECT_EQ(StatWatchedFile(file)->timeStamp, "2005/03/14 09:05:08");
    EXPECT_FALSE(WatchedFileExists(QString()));
    EXPECT_FALSE(WatchedFileExists(dir.path()));
    EXPECT_FALSE(WatchedFileExists(dir.filePath("missing.txt")));
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A FIFO still gets a status, with its signature marked not regular.
    ASSERT_TRUE(StatWatchedFile(fifo));
    EXPECT_FALSE(StatWatchedFile(fifo)->signature.regular);
}

TEST_F(FileSignatureTest, SignatureSeesChangesWithinOneTimestampStep) {
    // 100 and 900 nanoseconds fall in one two-second step, so the text stays the same while the
    // signature differs.
    const QString file = Touch("a.txt", March2005, 100);
    const FileStatus before = *StatWatchedFile(file);
    Touch("a.txt", March2005, 900);
    const FileStatus after = *StatWatchedFile(file);
    EXPECT_EQ(before.timeStamp, after.timeStamp);
    EXPECT_NE(before.signature, after.signature);
}

TEST(FullPath, ExpandsAgainstTheCurrentFolderLexically) {
    struct Case {
        const char *argument, *current, *full;
    };
    const Case cases[] = {
        {"a.log", "/home/u", "/home/u/a.log"},
        {"./logs/../a.log", "/home/u", "/home/u/a.log"},
        {"/var//log/./syslog", "/home/u", "/var/log/syslog"},
        {"../../../x", "/a", "/x"},
        {"", "/home/u", ""},
        {"with blank.txt", "/t", "/t/with blank.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandFullPath(c.argument, c.current), QString(c.full)) << c.argument;
}
