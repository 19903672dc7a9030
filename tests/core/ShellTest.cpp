/*
 * Runs external programs through StartDetachedProgram and DeleteFileAt and checks the results. A
 * recorder script stores each argument it receives, WaitForRecord polls for its file, and failures
 * must throw errors whose messages name the path.
 */
#include "platform/Errors.h"
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A program that writes each argument it gets, NUL-terminated, to a file, then renames it into
// place so the test never reads a half-written record.
QString WriteRecorder(const QTemporaryDir& dir) {
    const QString script = dir.filePath("record.sh");
    QFile file(script);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\nout=\"$(dirname \"$0\")/args\"\nprintf '%s\\0' \"$@\" > \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n");
    file.close();
    ::chmod(QFile::encodeName(script).constData(), 0755);
    return script;
}

// Polls every 10 ms, at most 6000 times. If the record never appears, the empty read makes the
// comparison fail instead of hanging.
QByteArray WaitForRecord(const QTemporaryDir& dir) {
    const QString record = dir.filePath("args");
    // Bounded: the recorder is a tiny script; a minute means it never ran.
    for (int i = 0; i < 6000 && !QFile::exists(record); ++i) ::usleep(10'000);
    QFile file(record);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}  // namespace

// Expected bytes end with the NUL the recorder adds: the 35-character path is recorded as 36
// bytes, and the empty argument as one NUL, so it is passed rather than dropped. The third
// argument holds shell syntax and must arrive as plain text.
TEST(Shell, ProgramGetsEachArgumentExactly) {
    struct Case {
        QString argument;
        QByteArray recorded;
    };
    const Case cases[] = {
        {"/tmp/with blank/a \"quoted\" name.log", QByteArray("/tmp/with blank/a \"quoted\" name.log\0", 36)},
        {"", QByteArray("\0", 1)},
        {"$(touch /tmp/kelmora-never); `id`", QByteArray("$(touch /tmp/kelmora-never); `id`\0", 34)},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        StartDetachedProgram(WriteRecorder(dir), {c.argument});
        EXPECT_EQ(WaitForRecord(dir), c.recorded) << c.argument.toStdString();
    }
}

// Failure shows at the call. A missing path throws with the path and the system's no-such-file
// reason, and an existing file that is not executable throws too.
TEST(Shell, AProgramThatCannotStartIsReportedWithItsPath) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("no-such-editor");
    try {
        StartDetachedProgram(missing, {"x"});
        FAIL() << "no error";
    } catch (const KelmoraError& error) {
        EXPECT_TRUE(error.Message().contains(missing));
        EXPECT_TRUE(error.Message().contains("No such file"));
    }
    QFile plain(dir.filePath("not-executable"));
    plain.open(QIODevice::WriteOnly);
    plain.close();
    EXPECT_THROW(StartDetachedProgram(plain.fileName(), {}), KelmoraError);
}

TEST(Shell, DeleteRemovesOrReportsWhy) {
    QTemporaryDir dir;
    QFile file(dir.filePath("gone.log"));
    file.open(QIODevice::WriteOnly);
    file.close();
    DeleteFileAt(file.fileName());
    EXPECT_FALSE(QFile::exists(file.fileName()));
    try {
        DeleteFileAt(file.fileName());
        FAIL() << "no error";
    } catch (const KelmoraError& error) {
        EXPECT_TRUE(error.Message().contains(file.fileName()));
    }
}
