#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

// A program for tests that writes each argument it was started with, NUL-terminated, to "args"
// in its own folder, renamed into place so a reader never sees half a record.
inline QString WriteArgumentRecorder(const QString& folder) {
    const QString script = folder + "/record.sh";
    QFile file(script);
    file.open(QIODevice::WriteOnly);
    file.write(
        "#!/bin/sh\nout=\"$(dirname \"$0\")/args\"\nprintf '%s\\0' \"$@\" > \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n");
    file.close();
    ::chmod(QFile::encodeName(script).constData(), 0755);
    return script;
}

// The record the recorder in folder wrote, removed once read; empty when none came. Bounded: the
// recorder is a tiny script, and a minute without its record means it never ran.
inline QByteArray TakeArgumentRecord(const QString& folder) {
    const QString record = folder + "/args";
    for (int i = 0; i < 6000 && !QFile::exists(record); ++i) ::usleep(10'000);
    QFile file(record);
    file.open(QIODevice::ReadOnly);
    QByteArray bytes = file.readAll();
    QFile::remove(record);
    return bytes;
}
