#pragma once

#include <QString>
#include <QStringList>

// Starts program (a path, or a command name without a slash, looked up on PATH at this call) with
// exactly the given arguments, without a shell, detached from this process (it is not waited for
// and outlives the viewer). The program and its arguments reach it as the
// bytes the paths stand for, whatever they hold: blanks, quotes, bytes that are not UTF-8.
// Returns once the program has been executed; throws KelmoraError naming the program and the
// system's reason when it cannot be started (missing, not executable, ...).
void StartDetachedProgram(const QString& program, const QStringList& arguments);

// Removes the file at path. Throws KelmoraError naming the path and the system's reason.
void DeleteFileAt(const QString& path);
