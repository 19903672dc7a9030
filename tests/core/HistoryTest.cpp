#include "History.h"

#include <gtest/gtest.h>

#include <array>

namespace {

QString PathNo(int n) {
    return QStringLiteral("/x/%1.txt").arg(n);
}

// A list holding /x/0.txt at index 0 ... /x/9.txt at index 9.
History FullList() {
    History history;
    for (int k = 0; k < History::Size; ++k) history.Set(k, PathNo(k));
    return history;
}

std::array<QString, History::Size> Entries(const History& history) {
    std::array<QString, History::Size> out;
    for (int k = 0; k < History::Size; ++k) out[static_cast<std::size_t>(k)] = history[k];
    return out;
}

TEST(HistoryTest, EleventhDistinctPathDropsTheOldest) {
    History history;
    for (int n = 0; n <= 10; ++n) history.Update(PathNo(n));
    for (int k = 0; k < History::Size; ++k) EXPECT_EQ(history[k], PathNo(10 - k)) << "slot " << k;
}

TEST(HistoryTest, FrontMoveShiftsOnlyTheEntriesBeforeIt) {
    History history = FullList();
    history.Update(PathNo(4));
    const std::array<QString, History::Size> expected{PathNo(4), PathNo(0), PathNo(1), PathNo(2), PathNo(3),
                                                      PathNo(5), PathNo(6), PathNo(7), PathNo(8), PathNo(9)};
    EXPECT_EQ(Entries(history), expected);
}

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
    history.Update(QStringLiteral("/b"));
    EXPECT_EQ(history[0], QStringLiteral("/b"));
    EXPECT_EQ(history[1], QStringLiteral("/a"));
    EXPECT_EQ(history[2], QStringLiteral("/b"));
}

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
    history.Update(history[6]);
    EXPECT_EQ(history[0], PathNo(6));
    EXPECT_EQ(history[6], PathNo(5));
    EXPECT_EQ(history[7], PathNo(7));
}

TEST(HistoryTest, EmptyPathOnEmptyListChangesNothingAndAllAreHidden) {
    History history;
    history.Update(QString());
    for (int k = 0; k < History::Size; ++k) {
        EXPECT_TRUE(history[k].isEmpty());
        EXPECT_FALSE(history.Visible(k)) << "slot " << k;
    }
}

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

}  // namespace
