/*
 * Tests DecidePoll, which picks the poll action from the load record, the timestamp text shown and
 * the file's status now. It also tests SignatureTellsNothing, which marks a signature that cannot
 * reveal a change.
 */
#include "ChangeCheck.h"

#include <gtest/gtest.h>

namespace {

// Fields as With and the cases read them: modified time in ns, size 42, device 7, inode 99,
// regular file.
const FileSignature Seen{1'000'000'000, 42, 7, 99, true};

// Keeps Seen's device, so each case varies only the time, the size or the inode.
FileSignature With(std::int64_t modifiedNs, std::int64_t size, std::uint64_t inode) {
    return FileSignature{modifiedNs, size, Seen.device, inode, true};
}

TEST(DecidePoll, WhatWasRecordedTheTimestampAndTheStatusGiveTheAction) {
    const QString shown = QStringLiteral("2026/12/16 09:00:00");
    const QString later = QStringLiteral("2026/12/16 09:00:02");
    struct Case {
        const char* name;
        LoadRecord record;
        QString shownTimeStamp;
        FileStatus now;
        PollAction expected;
    };
    // Any change of timestamp text, time, size or inode gives Load, as do no record, a cleared
    // file or nothing shown. An unchanged file gives Verify when the load was racy or its
    // signature tells nothing, and None otherwise.
    const Case cases[] = {
        {"nothing changed", {Seen, false, false}, shown, {shown, Seen}, PollAction::None},
        {"nothing seen to change after a racy load", {Seen, true, false}, shown, {shown, Seen}, PollAction::Verify},
        {"another timestamp text", {Seen, false, false}, shown, {later, Seen}, PollAction::Load},
        {"another timestamp text after a racy load", {Seen, true, false}, shown, {later, Seen}, PollAction::Load},
        {"a rewrite within one timestamp step",
         {Seen, false, false},
         shown,
         {shown, With(Seen.modifiedNs + 1, 42, 99)},
         PollAction::Load},
        {"a same-time write of another size",
         {Seen, false, false},
         shown,
         {shown, With(Seen.modifiedNs, 43, 99)},
         PollAction::Load},
        {"another file under the name",
         {Seen, false, false},
         shown,
         {shown, With(Seen.modifiedNs, 42, 100)},
         PollAction::Load},
        {"no load yet of this file", {std::nullopt, false, false}, shown, {shown, Seen}, PollAction::Load},
        {"the file came back after it was cleared", {Seen, false, true}, shown, {shown, Seen}, PollAction::Load},
        {"nothing shown yet", {Seen, false, false}, QString(), {shown, Seen}, PollAction::Load},
        {"nothing seen to change of a file whose signature tells nothing",
         {Seen, false, false, true},
         shown,
         {shown, Seen},
         PollAction::Verify},
        {"another timestamp text of a file whose signature tells nothing",
         {Seen, false, false, true},
         shown,
         {later, Seen},
         PollAction::Load},
    };
    for (const Case& c : cases) EXPECT_EQ(DecidePoll(c.record, c.shownTimeStamp, c.now), c.expected) << c.name;
}

// Only the first case is true: a regular file that now reports size 0 while its load read 1200
// bytes. A size of 0 with 0 bytes loaded is a plain empty file.
TEST(SignatureTellsNothing, OnlyAnEmptyRegularFileThatHadBytes) {
    struct Case {
        const char* name;
        FileSignature seen;
        std::int64_t loaded;
        bool expected;
    };
    const Case cases[] = {
        {"a procfs file", With(Seen.modifiedNs, 0, 99), 1200, true},
        {"an empty file", With(Seen.modifiedNs, 0, 99), 0, false},
        {"a file of some size", Seen, 42, false},
        {"a file cut shorter during the load", Seen, 10, false},
        {"no regular file", FileSignature{Seen.modifiedNs, 0, 7, 99, false}, 1200, false},
    };
    for (const Case& c : cases) EXPECT_EQ(SignatureTellsNothing(c.seen, c.loaded), c.expected) << c.name;
}

}  // namespace
