#pragma once

#include <QString>

// The text after the last "/" of path.
QString FileNamePart(const QString& path);

// The folder part of path, up to and including its last "/"; empty when it has none.
QString FolderPart(const QString& path);

// Empty for an empty path; otherwise the file-name part, " : " and the path.
QString FileLabel(const QString& path);
