#include "SettingsLocation.h"

#include "PathCodec.h"

#include <QByteArray>
#include <QDir>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

QString WithIniExtension(const QString& path) {
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot > nameStart) return path.left(dot) + QStringLiteral(".ini");
    return path + QStringLiteral(".ini");
}

QByteArray FolderBytes(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return PathToBytes(path.left(slash));
}

bool Exists(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0;
}

}  // namespace

QString SettingsFilePath(const QString& executablePath, const QString& configHome) {
    const QString perUser = configHome + QStringLiteral("/kelmora/kelmora.ini");
    if (executablePath.isEmpty()) return perUser;
    const QString beside = WithIniExtension(executablePath);
    if (Exists(PathToBytes(beside))) return beside;
    // A program installed by the package manager is never written beside, even by root, whom
    // the permission bits do not stop: the file would outlive the package's removal.
    if (beside.startsWith(QStringLiteral("/usr/"))) return perUser;
    if (::access(FolderBytes(beside).constData(), W_OK) == 0) return beside;
    return perUser;
}

QString SettingsFilePath(const QString& executablePath) {
    const QString xdg = PathFromBytes(qgetenv("XDG_CONFIG_HOME"));
    if (xdg.startsWith(u'/')) return SettingsFilePath(executablePath, xdg);
    QString home = PathFromBytes(qgetenv("HOME"));
    if (home.isEmpty()) home = QDir::homePath();
    return SettingsFilePath(executablePath, home + QStringLiteral("/.config"));
}

void EnsureFolderFor(const QString& filePath) {
    const QByteArray folder = FolderBytes(filePath);
    // Each prefix that ends before a "/" is one folder of the chain; existing ones are passed.
    for (qsizetype i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '/') continue;
        const QByteArray prefix = folder.left(i);
        if (prefix.endsWith('/')) continue;
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST) return;
    }
}
