#pragma once

#include "OwnedDescriptor.h"

#include <QString>
#include <QtGlobal>

#include <sys/types.h>
#include <optional>

// The folder this program's scratch files go in: $XDG_RUNTIME_DIR when it names a folder this
// user may write to, else the system's temporary folder ($TMPDIR, else /tmp). Read anew at each
// call, so a test may point it elsewhere. Costs an access() call.
QString ScratchFolder();

// A scratch file made by CreateScratchFile: its path and the descriptor it was made with.
struct ScratchFile {
    QString path;
    OwnedDescriptor fd;
};

// Makes a new, empty file in folder that only this user may read and write, open for reading and
// writing, named "kelmora-unpacked.<pid>.<start>.XXXXXX" for this process (<start>: when it
// started, so a later process of the same number is not taken for it). Made with O_EXCL, as
// mkostemp does: a name already taken, by a link planted there say, is never followed or reused.
// Returns nullopt with errno set when it cannot be made.
std::optional<ScratchFile> CreateScratchFile(const QString& folder);

// Removes the scratch files in folder that were made by processes that no longer run: regular
// files of this user (never a link) with a name as CreateScratchFile gives, whose process number
// is unused now or used by a process that started at another time. Files of running processes,
// and any name it cannot read, are left alone. Returns how many it removed. Costs a listing of
// the folder and a read of /proc for each scratch file in it.
int RemoveLeftoverScratchFiles(const QString& folder);

// When the process numbered pid started (the field /proc/<pid>/stat gives, in clock ticks since
// boot), or nullopt when no such process runs.
std::optional<qint64> ProcessStartTime(pid_t pid);

// The bytes an unprivileged writer may still put on the file system that holds fd; nullopt when
// the system does not say.
std::optional<qint64> FreeSpaceOf(int fd);
