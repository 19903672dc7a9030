#pragma once

#include <QString>
#include <QStringList>

class ProfileFile;

// The system services a command calls, with their failures raised as the user's messages.

// StartDetachedProcess; throws KelmoraError naming the program and the system's reason when it
// cannot be started (missing, not executable, ...).
void StartDetachedProgram(const QString& program, const QStringList& arguments);

// Removes the file at path. Throws KelmoraError naming the path and the system's reason.
void DeleteFileAt(const QString& path);

// ProfileFile::Save; throws KelmoraError "<path> に書き込めません" on any failure.
void SaveProfileFile(const ProfileFile& profile, const QString& path);

// The interval box's conversion (TryStrToInt); throws KelmoraError "'<text>' は整数ではありません"
// with the text as entered for anything that is not an integer.
int StrToInt(const QString& text);
