#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for.
struct CommandLine {
    enum class Action { Watch, Help, Version };
    Action action = Action::Watch;
    // The file to watch as given (relative or absolute); none when no file argument was given.
    // An empty argument is kept as an empty name: it means that no file is watched, where no
    // argument at all means the most recent one.
    std::optional<QString> file;
};

// Reads the arguments after the program name: "--help" or "--version" as the first argument
// print and exit; "--" ends the options, so the argument after it is the file whatever it looks
// like; any other first argument is the file, an empty one included. Further arguments are
// ignored.
CommandLine ParseCommandLine(const QStringList& arguments);

// The usage text printed by --help.
QString UsageText();
// The line printed by --version.
QString VersionLine();
