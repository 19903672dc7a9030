/*
 * Splits a path at its last '/'; with none, lastIndexOf gives -1, so the name is the whole path
 * and the folder is empty.
 */
#include "PathParts.h"

QString FileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString FolderPart(const QString& path) {
    return path.left(path.lastIndexOf(u'/') + 1);
}

QString FileLabel(const QString& path) {
    if (path.isEmpty()) return {};
    return FileNamePart(path) + QStringLiteral(" : ") + path;
}
