/*
 * Builds the watched-file dialog's filter text, parses it back into entries, and turns those
 * entries into Qt name filters and a matcher that follow the same rules. BuildOpenFilter and
 * PreselectFilterIndex work on the text form. ParseFilterText feeds QtNameFilters, MatchesFilter
 * and SelectedFilterIndex, and all three widen patterns through QtPattern, so what the dialog
 * offers and what MatchesFilter accepts stay in step.
 */
#include "OpenFilter.h"

#include "PathParts.h"

#include <QRegularExpression>

namespace {

const QString TextLikeEntry = QStringLiteral("らしきファイル（*.txt;*.ini;*.log）|*.txt;*.ini;*.log");
// Starts with a bar so it can follow TextLikeEntry directly; the two together give four
// bar-separated parts.
const QString AllFilesEntry = QStringLiteral("|すべてのファイル（*.*）|*.*");

// The characters QFileDialog accepts between the brackets of a name filter, less the blank
// that separates its patterns (Qt's QPlatformFileDialogHelper::filterRegExp).
bool IsNameFilterChar(char32_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return true;
    return c < 0x80 && QStringView(u"_.,*?+;#-[]@{}/!<>$%&=^~:|").contains(QChar(static_cast<char16_t>(c)));
}

// One pattern as Qt's dialog can read it: "*.*" stands for every file, and each character that
// the dialog would not accept is widened to "?", which matches one character (one code point,
// so a surrogate pair becomes a single "?").
QString QtPattern(const QString& pattern) {
    if (pattern == QLatin1String("*.*")) return QStringLiteral("*");
    QString out;
    out.reserve(pattern.size());
    for (char32_t c : pattern.toUcs4()) {
        if (IsNameFilterChar(c))
            out += QChar(static_cast<char16_t>(c));
        else
            out += u'?';
    }
    return out;
}

QStringList QtPatterns(const FilterEntry& entry) {
    QStringList out;
    for (const QString& pattern : entry.patterns) out += QtPattern(pattern);
    if (out.isEmpty()) out += QStringLiteral("*");
    return out;
}

}  // namespace

QString BuildOpenFilter(const QString& userPatterns) {
    QString text;
    if (!userPatterns.isEmpty()) {
        text = QStringLiteral("指定ファイル（") + userPatterns + QStringLiteral("）|") + userPatterns + u'|';
    }
    return text + TextLikeEntry + AllFilesEntry;
}

QString FileExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: "/a.b/file" has its dot at 2 and its slash
    // at 4, so it has no extension.
    if (dot < 0 || dot < path.lastIndexOf(u'/')) return {};
    return path.mid(dot);
}

// For example, with userPatterns "*.dat": "x.dat" gives 1. "x.log" is not in "*.dat" but ".log" is
// in the whole text, so it gives 1 + 1 = 2, the text-like entry. "x.bin" gives 2 + 1 = 3, all
// files.
int PreselectFilterIndex(const QString& userPatterns, const QString& targetFile) {
    if (targetFile.isEmpty()) return 1;
    const QString extension = FileExtension(targetFile);
    // An empty extension occurs nowhere; QString::contains would find it everywhere.
    const auto occursIn = [&extension](const QString& text) {
        return !extension.isEmpty() && text.contains(extension, Qt::CaseSensitive);
    };
    if (occursIn(userPatterns)) return 1;
    const int index = occursIn(BuildOpenFilter(userPatterns)) ? 1 : 2;
    return userPatterns.isEmpty() ? index : index + 1;
}

QList<FilterEntry> ParseFilterText(const QString& text) {
    QList<FilterEntry> entries;
    if (text.isEmpty()) return entries;
    const QStringList parts = text.split(u'|');
    // Parts come in description and pattern pairs, so the index steps by two.
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        FilterEntry entry{parts[i], {}};
        if (i + 1 < parts.size()) entry.patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        entries += entry;
    }
    return entries;
}

QStringList QtNameFilters(const QList<FilterEntry>& entries) {
    QStringList filters;
    for (const FilterEntry& entry : entries) {
        filters += entry.description + QStringLiteral(" (") + QtPatterns(entry).join(u' ') + u')';
    }
    return filters;
}

bool MatchesFilter(const FilterEntry& entry, const QString& fileName) {
    const QString name = FileNamePart(fileName);
    for (const QString& pattern : QtPatterns(entry)) {
        // wildcardToRegularExpression anchors the pattern, so it must match the whole name and not
        // just a part of it.
        const QRegularExpression rx(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (rx.match(name).hasMatch()) return true;
    }
    return false;
}

int SelectedFilterIndex(const QList<FilterEntry>& entries, const QString& selectedNameFilter) {
    const QStringList filters = QtNameFilters(entries);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The index is 1-based to match the dialog's entries, which leaves 0 for no match.
        if (selectedNameFilter == entries[i].description || selectedNameFilter == filters[i]) {
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}
