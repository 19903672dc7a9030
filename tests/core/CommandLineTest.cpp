/*
 * Checks ParseCommandLine on a table of argument lists. The first argument that is not an option
 * names the file. --help and --version count only before that file, "--" turns what follows into a
 * file, an unknown dash word such as "-x.log" is a file, and an empty name stays a file.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, OptionsAndTheFile) {
    using A = CommandLine::Action;
    struct Case {
        QStringList arguments;
        A action;
        std::optional<QString> file;
    };
    const Case cases[] = {
        {{}, A::Watch, std::nullopt},
        {{"a.log"}, A::Watch, "a.log"},
        {{"a.log", "b.log"}, A::Watch, "a.log"},
        {{"--help"}, A::Help, std::nullopt},
        {{"--version", "x"}, A::Version, std::nullopt},
        {{"--", "--help"}, A::Watch, "--help"},
        {{"--"}, A::Watch, std::nullopt},
        {{"-x.log"}, A::Watch, "-x.log"},
        {{"a.log", "--help"}, A::Watch, "a.log"},
        // An empty name is a file argument: no file is watched, the recent one is not taken.
        {{""}, A::Watch, ""},
        {{"", "b.log"}, A::Watch, ""},
        {{"--", ""}, A::Watch, ""},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.file, c.file) << c.arguments.join(' ').toStdString();
    }
    // VersionLine must carry the version number.
    EXPECT_TRUE(VersionLine().contains("1.5.0.0"));
}
