#pragma once

#include <QString>

// The decimal text of value, left-padded with "0" to width characters; longer texts unchanged.
QString ZeroPad(int value, int width);

// Drops one enclosing pair of double quotes while the text is longer than one character and both
// begins and ends with one; a lone double quote is returned unchanged.
QString Dequote(const QString& s);

// A double quote, Dequote(s), a double quote: an empty s gives two double quotes.
QString Quote(const QString& s);

// The text after the last "/" of path.
QString FileNamePart(const QString& path);

// The folder part of path, up to and including its last "/"; empty when it has none.
QString FolderPart(const QString& path);

// Empty for an empty path; otherwise the file-name part, " : " and the path.
QString FileLabel(const QString& path);

// Booleans as the settings file stores them: 1 or 0 written, any non-zero read as true.
inline int BoolToInt(bool value) { return value ? 1 : 0; }
inline bool IntToBool(int value) { return value != 0; }
