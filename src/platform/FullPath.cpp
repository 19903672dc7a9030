#include "FullPath.h"

#include "PathCodec.h"

#include <unistd.h>
#include <QStringList>

#include <climits>
#include <vector>

QString ExpandFullPath(const QString& argument, const QString& currentDir) {
    if (argument.isEmpty()) return {};
    const QString joined = argument.startsWith(u'/') ? argument : currentDir + u'/' + argument;
    QStringList parts;
    for (const QString& part : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".") continue;
        if (part == u"..") {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    QString full = u'/' + parts.join(u'/');
    // A name that ends in "/" names a folder; keep the mark so it is not taken for a file.
    if (argument.endsWith(u'/') && full.size() > 1) full += u'/';
    return full;
}

QString CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return QStringLiteral("/");
    return PathFromBytes(QByteArray(buffer.data()));
}
