#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One entry of a file-open filter: what the user reads, and the wildcard patterns it stands for.
struct FilterEntry {
    QString description;
    QStringList patterns;

    friend bool operator==(const FilterEntry&, const FilterEntry&) = default;
};

// The filter text of the watched-file dialog, "description|patterns" pairs joined by "|": the
// user's own entry "指定ファイル（F）|F" first when userPatterns (F) is non-empty, then the
// text-like files "*.txt;*.ini;*.log", then all files "*.*". Linear in the length of F.
QString BuildOpenFilter(const QString& userPatterns);

// The 1-based filter entry to preselect for targetFile: 1 when targetFile is empty or its
// extension occurs in userPatterns (case-sensitive); otherwise 1 when the extension occurs in
// the whole filter text and 2 when it does not, one more when userPatterns is non-empty. A file
// without an extension thus gets the all-files entry. Linear in the lengths of both texts.
int PreselectFilterIndex(const QString& userPatterns, const QString& targetFile);

// The extension of path: from the last "." after the last "/" to the end, dot included; empty
// when the file-name part has no dot. Linear in the length of path.
QString FileExtension(const QString& path);

// Splits a filter text "desc|pat;pat|desc|pat" into its entries, in order. Patterns are split at
// ";" with empty ones left out; a trailing description without a pattern part gets no patterns.
// An empty text gives no entries. Linear in the length of text.
QList<FilterEntry> ParseFilterText(const QString& text);

// The entries as QFileDialog name filters, "description (pat pat)", for use with
// QFileDialog::HideNameFilterDetails so that only the description shows. "*.*" becomes "*",
// because here it must match every file as it did where the filter texts come from, names
// without a dot included. Qt reads the bracket part only when it holds ASCII letters, digits and
// wildcard punctuation; any other character of a pattern (a blank, a bracket, a Japanese
// letter) is widened to "?", so such a filter still offers the files it names, and possibly a
// few more. Entries without patterns offer every file. Linear in the total length.
QStringList QtNameFilters(const QList<FilterEntry>& entries);

// Whether fileName (a bare name or a path; only the part after the last "/" counts) is offered
// by entry, by the same rules as QtNameFilters: wildcards "*", "?" and "[...]", "*.*" and an entry
// without patterns matching everything, and letters compared without regard to case as
// QFileDialog does. Builds one regular expression per pattern.
bool MatchesFilter(const FilterEntry& entry, const QString& fileName);

// The 1-based index of the entry that QFileDialog::selectedNameFilter() names, given the entries
// the dialog was set up with through QtNameFilters: the dialog answers with the whole name
// filter, or with the description alone under HideNameFilterDetails, so both are recognised; the
// first matching entry wins. 0 when no entry matches. Linear in the number of entries.
int SelectedFilterIndex(const QList<FilterEntry>& entries, const QString& selectedNameFilter);
