/*
 * Small helpers for settings keys, quoted values and file labels: zero-padded numbers,
 * double-quote wrapping, and splitting a path at its last "/".
 */
#include "TextHelpers.h"

QString ZeroPad(int value, int width) {
    QString text = QString::number(value);
    if (text.size() < width) text.prepend(QString(width - text.size(), u'0'));
    return text;
}

QString Dequote(const QString& s) {
    // The loop strips pairs one after another, so ""a"" becomes a.
    QString out = s;
    while (out.size() > 1 && out.front() == u'"' && out.back() == u'"') out = out.mid(1, out.size() - 2);
    return out;
}

QString Quote(const QString& s) {
    // Dequote runs first, so quoting an already quoted "x" gives "x" again, not ""x"".
    return u'"' + Dequote(s) + u'"';
}

QString FileNamePart(const QString& path) {
    // With no "/", lastIndexOf gives -1 and mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString FolderPart(const QString& path) {
    return path.left(path.lastIndexOf(u'/') + 1);
}

QString FileLabel(const QString& path) {
    if (path.isEmpty()) return {};
    return FileNamePart(path) + QStringLiteral(" : ") + path;
}
