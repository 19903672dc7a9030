// Builds the open dialog's filter from any user patterns and checks what the dialog relies on:
// the preselected entry exists and follows the extension rule, the filter text splits into the
// entries it was built from, every name filter is one Qt can read, and a pattern offers the very
// name it spells.
//
// Input: the user patterns, a line break, the target path, a line break, a file name to match.

#include "FuzzCheck.h"

#include "OpenFilter.h"

namespace {

const QString UserDescriptionStart = QStringLiteral("指定ファイル（");
const QString UserDescriptionEnd = QStringLiteral("）");

// The characters Qt's dialog reads between a name filter's brackets, the blank between
// patterns included.
bool IsBracketChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           QStringView(u" _.,*?+;#-[]@{}/!<>$%&=^~:|").contains(c);
}

// The extension rule as documented: from the last "." of the file-name part, dot included.
QString ExpectedExtension(const QString& path) {
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot >= nameStart ? path.mid(dot) : QString();
}

int ExpectedPreselection(const QString& userPatterns, const QString& target) {
    if (target.isEmpty()) return 1;
    const QString extension = ExpectedExtension(target);
    if (!extension.isEmpty() && userPatterns.contains(extension)) return 1;
    const int index = !extension.isEmpty() && BuildOpenFilter(userPatterns).contains(extension) ? 1 : 2;
    return userPatterns.isEmpty() ? index : index + 1;
}

void CheckNameFilters(const QList<FilterEntry>& entries) {
    const QStringList filters = QtNameFilters(entries);
    Require(filters.size() == entries.size(), "one name filter for each entry");
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& filter = filters[i];
        const QString head = entries[i].description + QStringLiteral(" (");
        Require(filter.startsWith(head) && filter.endsWith(u')'), "name filter is \"description (patterns)\"");
        const QString inner = filter.mid(head.size(), filter.size() - head.size() - 1);
        for (QChar c : inner) {
            if (!IsBracketChar(c)) FuzzFailure("name filter holds only what Qt reads in brackets", Units(filter));
        }
        const qsizetype shown = inner.split(u' ').size();
        Require(shown == std::max<qsizetype>(1, entries[i].patterns.size()), "one bracket pattern for each pattern");

        const int byFilter = SelectedFilterIndex(entries, filter);
        Require(byFilter >= 1 && byFilter <= i + 1, "selected filter maps back to an entry at or before it");
        Require(entries[byFilter - 1].description == filter || filters[byFilter - 1] == filter,
                "selected filter maps back to an entry it names");
        const int byDescription = SelectedFilterIndex(entries, entries[i].description);
        Require(byDescription >= 1 && byDescription <= i + 1, "selected description maps back to an entry");
    }
}

// A pattern with no wildcard and no folder in it offers exactly the name it spells, in any
// letter case.
void CheckLiteralPattern(QString name) {
    for (QChar c : {u'*', u'?', u'[', u']', u'/'}) name.remove(c);
    if (name.isEmpty()) return;
    const FilterEntry entry{QStringLiteral("d"), {name}};
    if (!MatchesFilter(entry, name)) FuzzFailure("a literal pattern offers its own name", Units(name));
    if (!MatchesFilter(entry, QStringLiteral("/some/folder/") + name))
        FuzzFailure("the folder part is ignored", Units(name));
    bool ascii = true;
    for (QChar c : name) ascii = ascii && c.unicode() < 0x80;
    if (ascii && !MatchesFilter(entry, name.toUpper())) FuzzFailure("letter case is ignored", Units(name));
    const FilterEntry suffix{QStringLiteral("d"), {u'*' + name.right(3)}};
    if (!MatchesFilter(suffix, name)) FuzzFailure("a star takes any start", Units(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(InputBytes(data, size));
    const qsizetype firstBreak = text.indexOf(u'\n');
    const QString userPatterns = firstBreak < 0 ? text : text.left(firstBreak);
    const QString rest = firstBreak < 0 ? QString() : text.mid(firstBreak + 1);
    const qsizetype secondBreak = rest.indexOf(u'\n');
    const QString target = secondBreak < 0 ? rest : rest.left(secondBreak);
    const QString fileName = secondBreak < 0 ? target : rest.mid(secondBreak + 1);

    const QString filterText = BuildOpenFilter(userPatterns);
    const QList<FilterEntry> entries = ParseFilterText(filterText);

    Require(FileExtension(target) == ExpectedExtension(target), "extension from the last dot of the name");
    const int preselected = PreselectFilterIndex(userPatterns, target);
    Require(preselected >= 1 && preselected <= entries.size(), "preselected entry exists");
    Require(preselected == ExpectedPreselection(userPatterns, target), "preselection follows the extension rule");

    // A "|" of the user's own splits their entry further; only without one is the layout fixed.
    if (!userPatterns.contains(u'|')) {
        Require(entries.size() == (userPatterns.isEmpty() ? 2 : 3),
                "user entry present exactly when patterns are given");
        if (!userPatterns.isEmpty()) {
            Require(entries[0].description == UserDescriptionStart + userPatterns + UserDescriptionEnd,
                    "user entry names its patterns");
            Require(entries[0].patterns == userPatterns.split(u';', Qt::SkipEmptyParts),
                    "user entry holds its patterns");
        }
        Require(entries[entries.size() - 2].patterns ==
                    QStringList({QStringLiteral("*.txt"), QStringLiteral("*.ini"), QStringLiteral("*.log")}),
                "text-like entry next to last");
    }
    Require(!entries.isEmpty() && entries.back().patterns == QStringList{QStringLiteral("*.*")}, "all files last");

    CheckNameFilters(entries);
    for (const FilterEntry& entry : entries) (void)MatchesFilter(entry, fileName);
    Require(MatchesFilter(entries.back(), fileName) && MatchesFilter(entries.back(), target),
            "all files offers every name");
    Require(MatchesFilter(FilterEntry{QStringLiteral("none"), {}}, fileName),
            "an entry without patterns offers every name");

    CheckLiteralPattern(fileName.mid(fileName.lastIndexOf(u'/') + 1).left(200));
    return 0;
}
