/*
 * Checks History, a list of History::Size recent paths. Update moves a path to the front, and Set
 * writes one slot directly. LoadCompacted takes saved slots and closes them up to the front,
 * Caption and Visible describe each slot for the menu, and Opened lists only the paths Update put
 * in front that are still in the list. MergedHistory combines this run's list with what another
 * window saved.
 */
#include "History.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Gives /x/n.txt, so that each number names a distinct path.
QString PathNo(int n) {
    return QStringLiteral("/x/%1.txt").arg(n);
}

// A list holding /x/0.txt at index 0 ... /x/9.txt at index 9.
History FullList() {
    History history;
    for (int k = 0; k < History::Size; ++k) history.Set(k, PathNo(k));
    return history;
}

// Copies every slot into an array so that whole lists can be compared in one check.
std::array<QString, History::Size> Entries(const History& history) {
    std::array<QString, History::Size> out;
    for (int k = 0; k < History::Size; ++k) out[static_cast<std::size_t>(k)] = history[k];
    return out;
}

// After eleven distinct updates the newest is at slot 0, so slot k holds path 10 - k and path 0
// has fallen off.
TEST(HistoryTest, EleventhDistinctPathDropsTheOldest) {
    History history;
    for (int n = 0; n <= 10; ++n) history.Update(PathNo(n));
    for (int k = 0; k < History::Size; ++k) EXPECT_EQ(history[k], PathNo(10 - k)) << "slot " << k;
}

// Path 4 goes to slot 0, paths 0 to 3 move down by one, and paths 5 to 9 stay where they were.
TEST(HistoryTest, FrontMoveShiftsOnlyTheEntriesBeforeIt) {
    History history = FullList();
    history.Update(PathNo(4));
    const std::array<QString, History::Size> expected{PathNo(4), PathNo(0), PathNo(1), PathNo(2), PathNo(3),
                                                      PathNo(5), PathNo(6), PathNo(7), PathNo(8), PathNo(9)};
    EXPECT_EQ(Entries(history), expected);
}

// Updating the front entry leaves the list as it is; updating the last entry rotates every slot
// down by one.
TEST(HistoryTest, FoundAtFrontOrLastChangesAccordingly) {
    History history = FullList();
    history.Update(PathNo(0));
    EXPECT_EQ(Entries(history), Entries(FullList()));

    history.Update(PathNo(9));
    EXPECT_EQ(history[0], PathNo(9));
    for (int k = 1; k < History::Size; ++k) EXPECT_EQ(history[k], PathNo(k - 1));
}

TEST(HistoryTest, OnlyTheFirstEqualEntryMoves) {
    // Set() can leave duplicates (a hand-edited settings file); Update must take the first.
    History history;
    history.Set(0, QStringLiteral("/a"));
    history.Set(1, QStringLiteral("/b"));
    history.Set(2, QStringLiteral("/b"));
    // Only the /b in slot 1 moves to the front; the copy in slot 2 stays, so the list still holds
    // /b twice.
    history.Update(QStringLiteral("/b"));
    EXPECT_EQ(history[0], QStringLiteral("/b"));
    EXPECT_EQ(history[1], QStringLiteral("/a"));
    EXPECT_EQ(history[2], QStringLiteral("/b"));
}

// Paths are compared case-sensitively, so both spellings stay and take two slots.
TEST(HistoryTest, EntriesDifferingInCaseAreTwoEntries) {
    History history;
    history.Update(QStringLiteral("/A.txt"));
    history.Update(QStringLiteral("/a.txt"));
    EXPECT_EQ(history[0], QStringLiteral("/a.txt"));
    EXPECT_EQ(history[1], QStringLiteral("/A.txt"));
    EXPECT_TRUE(history[2].isEmpty());
}

TEST(HistoryTest, UpdatingAnEntryWithItselfIsSafe) {
    History history = FullList();
    // The argument is read from the list it changes; path 6 still lands at the front, slot 6 takes
    // path 5, and slot 7 is untouched.
    history.Update(history[6]);
    EXPECT_EQ(history[0], PathNo(6));
    EXPECT_EQ(history[6], PathNo(5));
    EXPECT_EQ(history[7], PathNo(7));
}

// An empty path adds nothing, and an empty slot is never visible.
TEST(HistoryTest, EmptyPathOnEmptyListChangesNothingAndAllAreHidden) {
    History history;
    history.Update(QString());
    for (int k = 0; k < History::Size; ++k) {
        EXPECT_TRUE(history[k].isEmpty());
        EXPECT_FALSE(history.Visible(k)) << "slot " << k;
    }
}

// Caption appends the slot's accelerator, as in (&0), even to an empty slot, while only the two
// filled slots are visible.
TEST(HistoryTest, CaptionsAndVisibilityFollowTheSlots) {
    History history;
    history.Set(0, QStringLiteral("/x/a.txt"));
    history.Set(1, QStringLiteral("/日本/b.log"));
    EXPECT_EQ(history.Caption(0), QStringLiteral("/x/a.txt(&0)"));
    EXPECT_EQ(history.Caption(1), QStringLiteral("/日本/b.log(&1)"));
    EXPECT_EQ(history.Caption(9), QStringLiteral("(&9)"));
    int visible = 0;
    for (int k = 0; k < History::Size; ++k) visible += history.Visible(k) ? 1 : 0;
    EXPECT_EQ(visible, 2);
    EXPECT_TRUE(history.Visible(0));
    EXPECT_TRUE(history.Visible(1));
}

// Filled stored slots move to the front in their order, and the gaps between them close.
TEST(HistoryTest, StoredEntriesCloseUpTowardsTheFront) {
    History history;
    std::array<QString, History::Size> stored;
    stored[1] = QStringLiteral("/a.txt");
    stored[3] = QStringLiteral("/b.txt");
    history.LoadCompacted(stored);
    EXPECT_EQ(history[0], QStringLiteral("/a.txt"));
    EXPECT_EQ(history[1], QStringLiteral("/b.txt"));
    for (int k = 2; k < History::Size; ++k) EXPECT_TRUE(history[k].isEmpty()) << "slot " << k;
}

// Only as many slots as there are stored entries are overwritten; slots 2 to 9 keep the paths
// FullList put there.
TEST(HistoryTest, CompactionLeavesTheSlotsAfterTheStoredOnes) {
    History history = FullList();
    std::array<QString, History::Size> stored;
    stored[5] = QStringLiteral("/a.txt");
    stored[9] = QStringLiteral("/b.txt");
    history.LoadCompacted(stored);
    EXPECT_EQ(history[0], QStringLiteral("/a.txt"));
    EXPECT_EQ(history[1], QStringLiteral("/b.txt"));
    for (int k = 2; k < History::Size; ++k) EXPECT_EQ(history[k], PathNo(k));
}

// Loading counts as no opening. Opened lists the paths in the order Update last put them in front,
// newest first.
TEST(HistoryTest, OpenedListsWhatUpdatePutAtTheFrontNotWhatWasLoaded) {
    History history;
    std::array<QString, History::Size> stored;
    for (int k = 0; k < 4; ++k) stored[std::size_t(k)] = PathNo(k);
    history.LoadCompacted(stored);
    EXPECT_TRUE(history.Opened().isEmpty());
    history.Update(PathNo(2));  // loaded, then opened again
    history.Update(QStringLiteral("/new.log"));
    history.Update(PathNo(0));
    EXPECT_EQ(history.Opened(), (QStringList{PathNo(0), QStringLiteral("/new.log"), PathNo(2)}));
    // An entry pushed off the end is no longer listed, opened or not.
    for (int n = 10; n < 18; ++n) history.Update(PathNo(n));
    // Eight new paths plus path 0 and /new.log fill the ten slots, which pushes path 2 off the
    // list.
    EXPECT_EQ(history.Opened().size(), 10);
    EXPECT_FALSE(history.Opened().contains(PathNo(2)));
    history.Set(0, QStringLiteral("/set.log"));
    EXPECT_FALSE(history.Opened().contains(QStringLiteral("/set.log")));
    // An empty path is never a file opened.
    History empty;
    empty.Update(QString());
    EXPECT_TRUE(empty.Opened().isEmpty());
}

// Merging takes this run's opened paths first, then the saved list in its order, then the rest of
// this run's list. It keeps each path once, drops empty entries and stops at History::Size. In
// "ten in all", /1 to /3 come first, then /4 to /10 fill the list, so /11 to /14 are left out.
TEST(HistoryTest, MergedListPutsThisRunsFilesThenTheFilesThenTheRest) {
    using List = std::array<QString, History::Size>;
    // Fills entries from index 0 and leaves the remaining slots empty.
    const auto list = [](std::initializer_list<const char*> paths) {
        List out;
        std::size_t k = 0;
        for (const char* path : paths) out[k++] = QString::fromUtf8(path);
        return out;
    };
    struct Case {
        const char* name;
        QStringList opened;
        List stored;
        List own;
        List merged;
    };
    const Case cases[] = {
        {"nothing saved meanwhile: this run's list as it is",
         {"/a"},
         list({"/x", "/y"}),
         list({"/a", "/x", "/y"}),
         list({"/a", "/x", "/y"})},
        // The other window used /b after this run read /x and /y: /b is the more recent.
        {"another window's file before this run's old entries",
         {"/a"},
         list({"/b", "/x", "/y"}),
         list({"/a", "/x", "/y"}),
         list({"/a", "/b", "/x", "/y"})},
        {"nothing opened here: the file's order",
         {},
         list({"/b", "/y", "/x"}),
         list({"/x", "/y"}),
         list({"/b", "/y", "/x"})},
        {"an entry the other window pushed off comes last",
         {"/a"},
         list({"/b"}),
         list({"/a", "/x"}),
         list({"/a", "/b", "/x"})},
        {"each path once, gaps and empty entries closed up",
         {"/a", "/x"},
         list({"", "/x", "", "/a", "/b", "/b"}),
         list({"/a", "/x"}),
         list({"/a", "/x", "/b"})},
        {"ten in all",
         {"/1", "/2", "/3"},
         list({"/4", "/5", "/6", "/7", "/8", "/9", "/10", "/11", "/12", "/13"}),
         list({"/1", "/2", "/3", "/14"}),
         list({"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10"})},
    };
    // The stream text after the check names the failing case.
    for (const Case& c : cases) EXPECT_EQ(MergedHistory(c.opened, c.stored, c.own), c.merged) << c.name;
}

}  // namespace
