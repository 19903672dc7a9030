/*
 * Tests file actions on real processes and files. StartDetachedProgram must pass each argument
 * intact, or throw naming the program's path when it cannot start. DeleteFileAt must remove a file
 * or throw naming it, and SaveProfileFile must throw naming a path it cannot write.
 */
#include "Errors.h"
#include "FileActions.h"
#include "ProfileFile.h"

#include "common/ArgumentRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

TEST(FileActions, ProgramGetsEachArgumentExactly) {
    struct Case {
        QString argument;
        QByteArray recorded;
    };
    // Each expected record ends in the NUL the recorder writes, so an empty argument records one
    // byte. Shell syntax must arrive as plain text, which shows no shell read the argument.
    const Case cases[] = {
        {"/tmp/with blank/a \"quoted\" name.log", QByteArray("/tmp/with blank/a \"quoted\" name.log\0", 36)},
        {"", QByteArray("\0", 1)},
        {"$(touch /tmp/kelmora-never); `id`", QByteArray("$(touch /tmp/kelmora-never); `id`\0", 34)},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        StartDetachedProgram(WriteArgumentRecorder(dir.path()), {c.argument});
        EXPECT_EQ(TakeArgumentRecord(dir.path()), c.recorded) << c.argument.toStdString();
    }
}

TEST(FileActions, AProgramThatCannotStartIsReportedWithItsPath) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("no-such-editor");
    try {
        StartDetachedProgram(missing, {"x"});
        FAIL() << "no error";
    } catch (const KelmoraError& error) {
        EXPECT_TRUE(error.Message().contains(missing));
        // The message also carries the system's text for a missing file.
        EXPECT_TRUE(error.Message().contains("No such file"));
    }
    QFile plain(dir.filePath("not-executable"));
    plain.open(QIODevice::WriteOnly);
    plain.close();
    // An existing file without execute permission cannot start either.
    EXPECT_THROW(StartDetachedProgram(plain.fileName(), {}), KelmoraError);
}

TEST(FileActions, DeleteRemovesOrReportsWhy) {
    QTemporaryDir dir;
    QFile file(dir.filePath("gone.log"));
    file.open(QIODevice::WriteOnly);
    file.close();
    DeleteFileAt(file.fileName());
    EXPECT_FALSE(QFile::exists(file.fileName()));
    try {
        // Deleting the same path again must fail and name it.
        DeleteFileAt(file.fileName());
        FAIL() << "no error";
    } catch (const KelmoraError& error) {
        EXPECT_TRUE(error.Message().contains(file.fileName()));
    }
}

TEST(FileActions, RefusedSettingsSaveNamesThePath) {
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const QString& path :
         {plain.fileName() + QStringLiteral("/kelmora.ini"), dir.filePath("no/such/kelmora.ini"), dir.path()}) {
        try {
            SaveProfileFile(ProfileFile(), path);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const KelmoraError& e) {
            // The message is the path followed by a fixed suffix.
            EXPECT_EQ(e.Message(), path + QStringLiteral(" に書き込めません"));
        }
    }
}
