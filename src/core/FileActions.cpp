/*
 * Wraps system calls and conversions so that their failures become a KelmoraError carrying the
 * user's message. Nonzero error numbers from StartDetachedProcess and RemoveFile are turned into
 * those texts.
 */
#include "FileActions.h"

#include "Errors.h"
#include "IntegerText.h"
#include "Messages.h"
#include "ProcessStart.h"
#include "ProfileFile.h"

void StartDetachedProgram(const QString& program, const QStringList& arguments) {
    // The error number goes only into the message text; the exception's ErrorNumber stays 0.
    if (const int error = StartDetachedProcess(program, arguments)) throw KelmoraError(StartErrorText(program, error));
}

void DeleteFileAt(const QString& path) {
    if (const int error = RemoveFile(path)) throw KelmoraError(DeleteErrorText(path, error));
}

void SaveProfileFile(const ProfileFile& profile, const QString& path) {
    if (!profile.Save(path)) throw KelmoraError(WriteErrorText(path));
}

int StrToInt(const QString& text) {
    const auto value = TryStrToInt(text);
    if (!value) throw KelmoraError(NotAnIntegerText(text));
    return *value;
}
