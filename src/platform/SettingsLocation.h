#pragma once

#include <QString>

// Where the settings file lives: beside the executable, named like it with the extension ".ini"
// (/opt/k/kelmora -> /opt/k/kelmora.ini, kelmora.bin -> kelmora.ini; a name's leading dot starts
// no extension). Where that file does not exist and its folder is not writable, as for a program
// installed in a system folder, configHome + "/kelmora/kelmora.ini" serves instead; so it does
// for a program under /usr/ without that file, where even root must not leave a file that the
// package does not own, and for an empty executablePath. Costs a stat and an access call.
QString SettingsFilePath(const QString& executablePath, const QString& configHome);

// SettingsFilePath with configHome taken from the environment: $XDG_CONFIG_HOME when it is an
// absolute path, else $HOME/.config.
QString SettingsFilePath(const QString& executablePath);

// Creates the folders leading to filePath that are missing (new ones with mode 0700, as the
// per-user configuration folder should be). Best effort and silent: where a folder cannot be
// made, the save that follows fails with its own error. Call it before ProfileFile::Save, which
// creates no folder.
void EnsureFolderFor(const QString& filePath);
