/*
 * Checks how a path splits into a file name, a folder that keeps its trailing slash, and a
 * combined label.
 */
#include "PathParts.h"

#include <gtest/gtest.h>

TEST(PathParts, FileLabelAndParts) {
    EXPECT_EQ(FileLabel(""), "");
    EXPECT_EQ(FileLabel("/x/a.txt"), "a.txt : /x/a.txt");
    EXPECT_EQ(FileNamePart("/x/a.txt"), "a.txt");
    EXPECT_EQ(FolderPart("/x/a.txt"), "/x/");
    EXPECT_EQ(FolderPart("a.txt"), "");
}
