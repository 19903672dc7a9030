#pragma once

#include <QString>
#include <QStringList>

// Starts program (a path, or a command name without a slash, looked up on PATH at this call) with
// exactly the given arguments, without a shell, detached from this process (it is not waited for
// and outlives the viewer). The program and its arguments reach it as the
// bytes the paths stand for, whatever they hold: blanks, quotes, bytes that are not UTF-8.
// Returns once the program has been executed: 0, or the errno that kept it from starting
// (missing, not executable, ...).
int StartDetachedProcess(const QString& program, const QStringList& arguments);

// Removes the file at path: 0, or the errno of the refusal.
int RemoveFile(const QString& path);
