#pragma once

#include <QString>

// The argument as a full path: joined with currentDir when relative, then cleaned lexically
// ("." and ".." segments, doubled "/"), without resolving links. Empty stays empty.
QString ExpandFullPath(const QString& argument, const QString& currentDir);

// The process's current directory, as a path (lossless for any bytes).
QString CurrentDirectory();
