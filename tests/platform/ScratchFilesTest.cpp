/*
 * Tests the scratch-file helpers. CreateScratchFile makes distinct, empty, mode 0600 regular files
 * named with this process's number and start time. RemoveLeftoverScratchFiles deletes such files
 * only when the named process has ended or now has a different start time, and leaves other names
 * and symlinks alone. ScratchFolder prefers XDG_RUNTIME_DIR and falls back to another existing
 * folder when that one is missing.
 */
#include "ScratchFiles.h"

#include "PathCodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Builds the name prefix for this process: its number, then its start time, or -1 when that cannot
// be read.
QString OwnName(const QString& tail) {
    return QStringLiteral("kelmora-unpacked.%1.%2.%3")
        .arg(qint64(::getpid()))
        .arg(ProcessStartTime(::getpid()).value_or(-1))
        .arg(tail);
}

// A process number that no process has now: a child that has ended and been reaped.
pid_t EndedProcess() {
    // The child exits at once and is reaped, so its number belongs to no process when the test
    // uses it.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("left over\n");
}

}  // namespace

TEST(ScratchFiles, ANewFileIsPrivateAndNamedForThisProcess) {
    QTemporaryDir folder;
    std::optional<ScratchFile> first = CreateScratchFile(folder.path());
    std::optional<ScratchFile> second = CreateScratchFile(folder.path());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path, second->path);
    EXPECT_TRUE(first->fd.IsOpen());
    struct stat st {};
    ASSERT_EQ(::lstat(PathToBytes(first->path).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_TRUE(QFileInfo(first->path).fileName().startsWith(OwnName("")));
    // This process's own files survive a sweep.
    EXPECT_EQ(RemoveLeftoverScratchFiles(folder.path()), 0);
    EXPECT_TRUE(QFile::exists(first->path));
}

TEST(ScratchFiles, LeftoversOfEndedProcessesGoAndNothingElse) {
    QTemporaryDir folder;
    const pid_t ended = EndedProcess();
    const QString live = folder.filePath(OwnName("aaaaaa"));
    const QString dead = folder.filePath(QStringLiteral("kelmora-unpacked.%1.12345.bbbbbb").arg(qint64(ended)));
    // The same process number, started at another time: a process that reused a dead one's number.
    const QString reused = folder.filePath(QStringLiteral("kelmora-unpacked.%1.1.cccccc").arg(qint64(::getpid())));
    const QString otherName = folder.filePath(QStringLiteral("kelmora-notes.%1.1.dddddd").arg(qint64(ended)));
    // A symlink with a matching name must be left, and so must its target, whose prefix differs.
    const QString link = folder.filePath(QStringLiteral("kelmora-unpacked.%1.7.eeeeee").arg(qint64(ended)));
    for (const QString& path : {live, dead, reused, otherName}) Touch(path);
    ASSERT_EQ(::symlink(PathToBytes(otherName).constData(), PathToBytes(link).constData()), 0);

    // Two go: dead, whose process has ended, and reused, which has this process's number but start
    // time 1; live, otherName and the link stay.
    EXPECT_EQ(RemoveLeftoverScratchFiles(folder.path()), 2);
    EXPECT_TRUE(QFile::exists(live));
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_FALSE(QFile::exists(reused));
    EXPECT_TRUE(QFile::exists(otherName));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST(ScratchFiles, TheFolderIsTheRuntimeFolderWhenItCanBeWritten) {
    QTemporaryDir runtime;
    // The old value is kept so it can be put back, or the variable unset when there was none.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const QByteArray before = saved ? QByteArray(saved) : QByteArray();
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
    EXPECT_EQ(ScratchFolder(), runtime.path());
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.filePath("missing")).constData(), 1);
    // With the variable naming a missing folder, the result is some other folder that exists.
    EXPECT_NE(ScratchFolder(), runtime.filePath("missing"));
    EXPECT_TRUE(QFileInfo(ScratchFolder()).isDir());
    if (saved) {
        setenv("XDG_RUNTIME_DIR", before.constData(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}
