/*
 * Checks the open dialog's filter text. BuildOpenFilter joins description|patterns pairs, putting
 * the user's own patterns first when there are any, and ParseFilterText splits that text into
 * FilterEntry items. QtNameFilters turns the entries into Qt name filter strings,
 * SelectedFilterIndex maps a chosen filter back to its one-based index, and PreselectFilterIndex
 * picks the entry that fits a file's extension. MatchesFilter decides which files an entry offers.
 */
#include "OpenFilter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// The two fixed entries, which always follow any entry made from the user's patterns.
const QString TextLike = QStringLiteral("らしきファイル（*.txt;*.ini;*.log）|*.txt;*.ini;*.log");
const QString AllFiles = QStringLiteral("すべてのファイル（*.*）|*.*");

// Uses each case's name as the parameterized test's suffix, which gtest requires to hold only
// letters, digits and underscores.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

TEST(OpenFilterTest, FilterTextWithoutUserPatterns) {
    EXPECT_EQ(BuildOpenFilter(QString()), TextLike + u'|' + AllFiles);
}

TEST(OpenFilterTest, FilterTextStartsWithTheUserEntry) {
    EXPECT_EQ(BuildOpenFilter(QStringLiteral("*.dat;*.lst")),
              QStringLiteral("指定ファイル（*.dat;*.lst）|*.dat;*.lst|") + TextLike + u'|' + AllFiles);
}

// entries is 3 with user patterns and 2 without; index is one-based.
struct PreselectCase {
    const char* name;
    QString userPatterns;
    QString target;
    int entries;
    int index;
};

// Prints only the name, so a failing parameter is reported by its case name.
std::ostream& operator<<(std::ostream& out, const PreselectCase& c) {
    return out << c.name;
}

class OpenFilterPreselect : public testing::TestWithParam<PreselectCase> {};

TEST_P(OpenFilterPreselect, PicksTheEntryForTheExtension) {
    const PreselectCase& c = GetParam();
    EXPECT_EQ(ParseFilterText(BuildOpenFilter(c.userPatterns)).size(), c.entries);
    EXPECT_EQ(PreselectFilterIndex(c.userPatterns, c.target), c.index);
}

// The extension is searched for in each entry's pattern text as written, case-sensitively, so
// ".dat" is found inside "*.data". A file with no extension or an unknown one gets the last,
// all-files entry, which is 3 with user patterns and 2 without. An empty target gets entry 1.
INSTANTIATE_TEST_SUITE_P(OpenFilter, OpenFilterPreselect,
                         testing::Values(PreselectCase{"UserPatternNamesExtension", "*.dat;*.lst", "/x/log.dat", 3, 1},
                                         PreselectCase{"FixedTextNamesExtension", "*.dat;*.lst", "/x/a.log", 3, 2},
                                         PreselectCase{"UnknownExtensionNoUserPatterns", "", "/x/a.csv", 2, 2},
                                         PreselectCase{"SearchIsCaseSensitive", "", "/x/a.TXT", 2, 2},
                                         PreselectCase{"NoExtensionWithUserPatterns", "*.dat;*.lst", "/x/README", 3, 3},
                                         PreselectCase{"DotOnlyInFolderName", "*.d;*.lst", "/x.d/file", 3, 3},
                                         PreselectCase{"NoWatchedFile", "*.dat", "", 3, 1},
                                         PreselectCase{"NoWatchedFileNoUserPatterns", "", "", 2, 1},
                                         PreselectCase{"UserPatternIsExactlyTheExtension", "*.log", "/x/a.log", 3, 1},
                                         PreselectCase{"FixedExtensionNoUserPatterns", "", "/x/a.ini", 2, 1},
                                         PreselectCase{"JapaneseUserPattern", "*.ログ;*.dat", "/x/記録.ログ", 3, 1},
                                         PreselectCase{"JapaneseExtensionElsewhere", "*.ログ", "/x/a.記録", 3, 3},
                                         PreselectCase{"LeadingDotNameIsAllExtension", "*.dat", "/home/u/.bashrc", 3,
                                                       3},
                                         PreselectCase{"ExtensionInsideUserPattern", "*.data", "/x/a.dat", 3, 1},
                                         PreselectCase{"LastDotCounts", "*.gz", "/x/a.tar.gz", 3, 1}),
                         CaseName<PreselectCase>);

// The extension starts at the last dot of the file name part and includes that dot. A dot only in
// a folder gives an empty string, and a trailing dot gives ".".
TEST(OpenFilterTest, ExtensionTakesTheLastDotOfTheFileName) {
    EXPECT_EQ(FileExtension(QStringLiteral("/x/a.tar.gz")), QStringLiteral(".gz"));
    EXPECT_EQ(FileExtension(QStringLiteral("/x.d/file")), QString());
    EXPECT_EQ(FileExtension(QStringLiteral("/h/.bashrc")), QStringLiteral(".bashrc"));
    EXPECT_EQ(FileExtension(QStringLiteral("/x/a.")), QStringLiteral("."));
    EXPECT_EQ(FileExtension(QStringLiteral("name.txt")), QStringLiteral(".txt"));
}

// Pairs are read in order, and the empty pattern between ;; is dropped. A trailing description
// without patterns still becomes an entry with an empty list, while empty text gives no entries.
TEST(OpenFilterTest, ParsesDescriptionAndPatternPairs) {
    const QList<FilterEntry> entries = ParseFilterText(QStringLiteral("A|*.a;;*.b|B|*|C"));
    const QList<FilterEntry> expected{{QStringLiteral("A"), {QStringLiteral("*.a"), QStringLiteral("*.b")}},
                                      {QStringLiteral("B"), {QStringLiteral("*")}},
                                      {QStringLiteral("C"), {}}};
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(ParseFilterText(QString()).isEmpty());
}

// Patterns go in parentheses separated by blanks, and *.* becomes * so that names without a dot
// still show.
TEST(OpenFilterTest, NameFiltersCarryThePatternsInBrackets) {
    const QStringList filters = QtNameFilters(ParseFilterText(BuildOpenFilter(QStringLiteral("*.dat;*.lst"))));
    const QStringList expected{QStringLiteral("指定ファイル（*.dat;*.lst） (*.dat *.lst)"),
                               QStringLiteral("らしきファイル（*.txt;*.ini;*.log） (*.txt *.ini *.log)"),
                               QStringLiteral("すべてのファイル（*.*） (*)")};
    EXPECT_EQ(filters, expected);
}

// Each character the dialog cannot read, such as kana, a blank, a bracket or an emoji, turns into
// one ?. An entry without patterns gets (*).
TEST(OpenFilterTest, CharactersTheDialogCannotReadAreWidened) {
    const QList<FilterEntry> entries{
        {QStringLiteral("J"), {QStringLiteral("*.ログ"), QStringLiteral("my file(1).txt")}},
        {QStringLiteral("Emoji"), {QStringLiteral("\U0001F600*")}},
        {QStringLiteral("Empty"), {}}};
    const QStringList expected{QStringLiteral("J (*.?? my?file?1?.txt)"), QStringLiteral("Emoji (?*)"),
                               QStringLiteral("Empty (*)")};
    EXPECT_EQ(QtNameFilters(entries), expected);
}

// Either the full Qt filter string or the bare description maps back to the entry's one-based
// index, and an unknown string gives 0.
TEST(OpenFilterTest, SelectedNameFilterMapsBackToItsIndex) {
    const QList<FilterEntry> entries = ParseFilterText(BuildOpenFilter(QStringLiteral("*.dat")));
    const QStringList filters = QtNameFilters(entries);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(SelectedFilterIndex(entries, filters[i]), i + 1);
        EXPECT_EQ(SelectedFilterIndex(entries, entries[i].description), i + 1);
    }
    EXPECT_EQ(SelectedFilterIndex(entries, QStringLiteral("other")), 0);
}

struct MatchCase {
    const char* name;
    QString patterns;
    QString file;
    bool matches;
};

std::ostream& operator<<(std::ostream& out, const MatchCase& c) {
    return out << c.name;
}

class OpenFilterMatch : public testing::TestWithParam<MatchCase> {};

// Patterns are split with empty parts skipped, so an empty pattern string gives an entry with no
// patterns.
TEST_P(OpenFilterMatch, OffersTheFilesTheDialogShows) {
    const MatchCase& c = GetParam();
    const FilterEntry entry{QStringLiteral("d"), c.patterns.split(u';', Qt::SkipEmptyParts)};
    EXPECT_EQ(MatchesFilter(entry, c.file), c.matches);
}

// Matching ignores case and the folder part, *.* also takes names without a dot, and an entry with
// no patterns offers every file.
INSTANTIATE_TEST_SUITE_P(OpenFilter, OpenFilterMatch,
                         testing::Values(MatchCase{"AllFilesTakesNamesWithoutDot", "*.*", "/x/README", true},
                                         MatchCase{"AllFilesTakesDottedNames", "*.*", "/x/a.b.c", true},
                                         MatchCase{"TextLikeTakesLog", "*.txt;*.ini;*.log", "/x/app.log", true},
                                         MatchCase{"TextLikeRefusesCsv", "*.txt;*.ini;*.log", "/x/a.csv", false},
                                         MatchCase{"CaseIgnoredAsInTheDialog", "*.txt", "/x/A.TXT", true},
                                         MatchCase{"FolderPartIgnored", "*.d", "/x.d/file", false},
                                         MatchCase{"JapanesePatternStillOffersItsFiles", "*.ログ", "/x/記録.ログ",
                                                   true},
                                         MatchCase{"NoPatternsOfferEverything", "", "/x/anything", true}),
                         CaseName<MatchCase>);

}  // namespace
